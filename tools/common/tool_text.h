// Text that came from a file or the command line, made fit to appear in a message.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Longest word of an input that a message quotes whole.
constexpr std::size_t kShownWordBytes = 40;

// One word of an input as a message quotes it: printable (PrintableText of
// console/printable.h), and cut after its first kShownWordBytes bytes (at a
// character's edge) with "..." after it, so that one huge word cannot fill the
// terminal.
std::string ShownWord(std::string_view word);

// The text without the UTF-8 byte-order mark that some editors put at its start.
std::string_view WithoutByteOrderMark(std::string_view text);

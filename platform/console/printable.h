// Text that came from a file or the command line, made fit to appear in a message.
#pragma once
#include <string>
#include <string_view>

// The text with every control character, every byte that is not part of valid UTF-8
// and every C1 control (U+0080 to U+009F) written as \xNN: a file name or a word
// such as "\e]0;title\a" must not retitle or recolour the user's terminal. The
// result is printable already, so a text escaped twice reads as escaped once.
std::string PrintableText(std::string_view text);

// The keyboard buffer. Keys wait in a buffer of 15 like the PC's; keys that arrive
// while it is full are dropped.
#pragma once
#include <string>
#include <string_view>

constexpr int kKeyBufferSize = 15;

// The next pending key without waiting: "" if none, "\x1b" for Esc, one character
// for keys with an ASCII code, "\0" + scan code for the others.
std::string ReadKey();

// Host side: a key arrives (returns false when the buffer was full and it was dropped).
bool PushKey(std::string_view key);
void ResetKeyboard();

// The keyboard buffer, as the BIOS gives keys to a program.
#pragma once
#include <string>

// The next pending key without waiting: "" if none, "\x1b" for Esc, one character
// for keys with an ASCII code, "\0" + scan code for the others.
std::string ReadKey();

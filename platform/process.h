// Leaving the program.
#pragma once

// Flushes every output (terminal, recordings), closes window and audio, exits 0.
[[noreturn]] void EndProgram();
// The same orderly end with another exit code (fatal error 1, signals 128 + number).
[[noreturn]] void ExitProgram(int code);

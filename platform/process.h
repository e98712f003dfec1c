// Leaving the program.
#pragma once

// Flushes every output (terminal, recordings), closes window and audio, exits 0.
[[noreturn]] void EndProgram();

// Leaving the program.
#pragma once

// Flushes every output (terminal, recordings), closes window and audio, exits 0
// (or 1 when a recording could not be written completely: it said why on stderr).
[[noreturn]] void EndProgram();

// Leaving the program.
#pragma once

// Flushes every output (terminal, recordings), closes window and audio, exits 0
// (or 1 when a recording or standard output could not be written completely: it
// said why on stderr; 141, as for SIGPIPE, when standard output was a closed pipe).
[[noreturn]] void EndProgram();

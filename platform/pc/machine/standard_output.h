// Standard output: the fatal error report and text mode's lines go there, and a
// write that fails must not pass for one that was made.
#pragma once
#include <string>
#include <string_view>

// Writes text and flushes it. The first failure is remembered and every later
// write is dropped; a reader that has gone away (a closed pipe) counts as SIGPIPE.
void WriteStandardOutput(std::string_view text);
// True once a write has failed; why, as the system says it ("No space left on device").
bool StandardOutputFailed();
bool StandardOutputPipeClosed();
const std::string& StandardOutputError();
// Back to the state at program start (tests).
void ResetStandardOutput();

// How the program ends, as the hosts see it.
#pragma once
#include <string_view>

// The orderly end with any exit code (EndProgram is 0): standard output flushed,
// then the host shuts down; an output it could not finish turns 0 into 1.
[[noreturn]] void ExitProgram(int code);

// A harness that tries many bad inputs in one process (the fuzzer) takes over the end
// of a fatal error, typically by throwing. A hook that returns lets the report go on;
// null restores the plain report.
using FatalErrorHook = void (*)(std::string_view message, std::string_view address);
void SetFatalErrorHook(FatalErrorHook hook);

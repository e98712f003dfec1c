// Inside the fatal error report, for the fuzzer.
#pragma once
#include <string_view>

// A harness that tries many bad inputs in one process (the fuzzer) takes over the end
// of a fatal error, typically by throwing. A hook that returns lets the report go on;
// null restores the plain report.
using FatalErrorHook = void (*)(std::string_view message, std::string_view address);
void SetFatalErrorHook(FatalErrorHook hook);

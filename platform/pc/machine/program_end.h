// How the program ends, as the hosts see it.
#pragma once

// The orderly end with any exit code (EndProgram is 0): standard output flushed,
// then the host shuts down; an output it could not finish turns 0 into 1.
[[noreturn]] void ExitProgram(int code);

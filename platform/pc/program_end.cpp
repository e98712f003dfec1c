// Leaving the program in order, EndProgram (pc/end_program.h) for the demo and
// ExitProgram (machine/program_end.h) for the hosts: standard output flushed, then
// the host shuts down; what could not reach standard output is told last.
#include "machine/program_end.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "machine/host.h"
#include "machine/program_name.h"
#include "machine/standard_output.h"
#include "pc/end_program.h"

namespace {

// Text that could not reach standard output turns a success into a failure; a
// reader that went away ends the run as SIGPIPE does.
int CodeAfterStandardOutput(int code) {
  WriteStandardOutput("");  // flushes whatever is still buffered
  if (!StandardOutputFailed()) return code;
  if (StandardOutputPipeClosed()) return code == 0 ? 128 + SIGPIPE : code;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", ProgramName(),
               StandardOutputError().c_str());
  return code == 0 ? 1 : code;
}

}  // namespace

void ExitProgram(int code) {
  // Something failing on the way out (a recording that cannot be finished) must not
  // run this again: the second time only the standard streams are flushed.
  static bool leaving = false;
  if (leaving) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  leaving = true;
  std::cout.flush();
  WriteStandardOutput("");
  // A recording that could not be written completely turns a success into a failure.
  if (!Host().shutDown() && code == 0) code = 1;
  std::cout.flush();
  code = CodeAfterStandardOutput(code);
  std::fflush(nullptr);
  std::exit(code);
}

void EndProgram() {
  ExitProgram(0);
}

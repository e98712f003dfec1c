// Leaving the program in order: standard output flushed, then the host shuts down.
#include "pc/process.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "machine/host.h"
#include "machine/program_end.h"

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
  std::fflush(stdout);
  // A recording that could not be written completely turns a success into a failure.
  if (!Host().shutDown() && code == 0) code = 1;
  std::cout.flush();
  std::fflush(nullptr);
  std::exit(code);
}

void EndProgram() {
  ExitProgram(0);
}

// Leaving the program in order: every output flushed and closed first.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/chip.h"
#include "platform/host.h"

void ExitProgram(int code) {
  std::cout.flush();
  std::fflush(stdout);
  FinishChipOutputs();
  HostCloseWindow();
  std::fflush(nullptr);
  std::exit(code);
}

void EndProgram() {
  ExitProgram(0);
}

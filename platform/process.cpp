// Leaving the program in order: every output flushed and closed first.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/chip.h"
#include "platform/host.h"
#include "platform/host_terminal.h"
#include "platform/offline.h"
#include "platform/signals.h"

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
  if (!FinishChipOutputs() && code == 0) code = 1;
  if (!FinishOfflineRender() && code == 0) code = 1;
  ShutdownHost();
  // A signal may have cut a coloured line of text short.
  if (PendingSignal() != 0) ResetTerminalColours();
  std::cout.flush();
  std::fflush(nullptr);
  std::exit(code);
}

void EndProgram() {
  ExitProgram(0);
}

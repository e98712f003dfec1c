#include "hosts/signals.h"

#include <csignal>
#include <initializer_list>

#include "machine/program_end.h"
#include "signals_internal.h"

namespace {

volatile std::sig_atomic_t Pending = 0;

void NoteSignal(int number) {
  if (Pending != 0) {
    // Every later write to a closed pipe raises SIGPIPE again: nothing new.
    if (number == SIGPIPE) return;
    // A second signal while the first is still being handled means the orderly end
    // is stuck: let the default action end the process at once. The recordings
    // are left as their last update made them, valid up to it.
    std::signal(number, SIG_DFL);
    std::raise(number);
    return;
  }
  Pending = number;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a sleep, a poll or a read returns early, so the end comes at once.
  action.sa_flags = 0;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
    sigaction(number, &action, nullptr);
}

int PendingSignal() {
  return Pending;
}

void EndProgramOnSignal() {
  if (int number = Pending; number != 0) ExitProgram(128 + number);
}

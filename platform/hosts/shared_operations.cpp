// The fatal report's key and the end of the program, for every row of the host table.
#include "chip/socket.h"
#include "hosts/live_window_internal.h"
#include "shared_operations_internal.h"
#include "signals_internal.h"
#include "terminal_keys_internal.h"

void WaitForAnyKey() {
  DiscardWindowKeys();
  DiscardTerminalInput();
  EnterTerminalKeyMode();
  unsigned long pressesBefore = WindowKeyPresses();
  for (;;) {
    EndProgramOnSignal();
    if (HostWindowIsOpen()) {
      HandleWindowEvents();
      if (WindowKeyPresses() != pressesBefore) break;
      if (TerminalKeyArrived(10)) break;
    } else if (TerminalKeyArrived(100)) {
      break;
    }
  }
  RestoreTerminal();
}

bool ShutDownHost() {
  // The run ends as music does: every voice keyed off rings out in every output.
  const bool complete = ReleaseAndFinishChipOutputs();
  QuitSdl();
  RestoreTerminal();
  // A signal may have cut a colored line of text short.
  if (PendingSignal() != 0) ResetTerminalColors();
  return complete;
}

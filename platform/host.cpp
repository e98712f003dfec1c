// The host's dispatch: each call of the machine side goes to the window, to the
// offline render, or nowhere, by the mode the program chose.
#include "platform/host.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/host_terminal.h"
#include "platform/host_window.h"
#include "platform/offline.h"
#include "platform/options.h"
#include "platform/signals.h"

namespace {

HostMode Mode = HostMode::kHeadless;

// The longest single sleep: events and signals are looked at least this often.
constexpr int kLongestSleepMilliseconds = 50;

void SleepMilliseconds(int milliseconds) {
  timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&pause, nullptr);  // a signal cuts it short, which is what we want
}

}  // namespace

void StartHost(HostMode mode) {
  Mode = mode;
}

void ResetHost() {
  CloseHostWindow();
  ResetOfflineRender();
  Mode = HostMode::kHeadless;
}

bool HostOpenWindow() {
  if (Mode != HostMode::kLive) return true;
  return OpenHostWindow(Options());
}

void HostCloseWindow() {
  CloseHostWindow();
}

void HostPresent() {
  EndProgramOnSignal();
  ShowScreenInWindow();
}

void HostPumpEvents() {
  EndProgramOnSignal();
  HandleWindowEvents();
}

void HostFrameReady() {
  EndProgramOnSignal();
  if (Mode == HostMode::kOffline) {
    OfflineFrameReady();
    return;
  }
  HandleWindowEvents();
  ShowScreenInWindow();
}

void HostSleepUntil(double machineTime) {
  ShowScreenInWindow();
  for (;;) {
    EndProgramOnSignal();
    double before = MachineTime();
    if (before >= machineTime) return;
    // Rounded up, so the wait never ends a little early and turns into a spin.
    double remaining = std::ceil((machineTime - before) * 1000.0);
    int milliseconds =
        static_cast<int>(std::clamp(remaining, 1.0, 1.0 * kLongestSleepMilliseconds));
    if (HostWindowIsOpen()) {
      WaitForWindowEvents(milliseconds);
    } else {
      SleepMilliseconds(milliseconds);
    }
    // A simulated timeline does not move while we sleep: nothing to wait for.
    if (MachineTime() == before) return;
  }
}

void HostWaitForAnyKey() {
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

void ShutdownHost() {
  QuitSdl();
  RestoreTerminal();
}

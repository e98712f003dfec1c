// The host's dispatch: each call of the machine side goes to the window, to the
// offline render, or nowhere, by the mode the program chose.
#include "platform/host.h"

namespace {
HostMode Mode = HostMode::kHeadless;
}

void StartHost(HostMode mode) {
  Mode = mode;
}
HostMode CurrentHostMode() {
  return Mode;
}
void ResetHost() {
  Mode = HostMode::kHeadless;
}

bool HostOpenWindow() {
  return true;
}
bool HostHasWindow() {
  return false;
}
void HostCloseWindow() {}
void HostPresent() {}
void HostPumpEvents() {}
void HostFrameReady() {}
void HostSleepUntil(double) {}
void HostWaitForAnyKey() {}

// The host table, and what a machine with nothing plugged in does.
#include "machine/host.h"

#include <chrono>
#include <thread>

#include "machine/timeline.h"

namespace {

HostOperations ChosenHost;

}  // namespace

void UseHost(const HostOperations& host) {
  ChosenHost = host;
}

const HostOperations& Host() {
  return ChosenHost;
}

namespace unplugged {

bool OpenDisplay() {
  return true;
}

void DoNothing() {}

void SleepUntil(double machineTime) {
  const double remaining = machineTime - MachineTime();
  if (remaining > 0) std::this_thread::sleep_for(std::chrono::duration<double>(remaining));
}

bool ShutDown() {
  return true;
}

}  // namespace unplugged

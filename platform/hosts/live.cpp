// The live row of the host table: every operation goes to the SDL window, and each
// looks for a signal first, so SIGINT and SIGTERM end the program in order.
#include "hosts/live.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "chip/socket.h"
#include "hosts/options.h"
#include "live_audio_internal.h"
#include "live_window_internal.h"
#include "machine/timeline.h"
#include "program_end_internal.h"
#include "signals_internal.h"

namespace {

// The longest single sleep: events and signals are looked at least this often.
constexpr int kLongestSleepMilliseconds = 50;

bool OpenDisplay() {
  return OpenHostWindow(Options());
}

void ShowScreen() {
  EndProgramOnSignal();
  ShowScreenInWindow();
}

void PresentFrame() {
  EndProgramOnSignal();
  HandleWindowEvents();
  ShowScreenInWindow();
}

void PumpEvents() {
  EndProgramOnSignal();
  HandleWindowEvents();
}

void SleepMilliseconds(int milliseconds) {
  timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&pause, nullptr);  // a signal cuts it short, which is what we want
}

// Sleeps in slices, so that window events and signals are handled meanwhile and the
// window is redrawn when it is exposed.
void SleepUntil(double machineTime) {
  ShowScreenInWindow();
  for (;;) {
    EndProgramOnSignal();
    const double before = MachineTime();
    if (before >= machineTime) return;
    // Rounded up, so the wait never ends a little early and turns into a spin.
    const double remaining = std::ceil((machineTime - before) * 1000.0);
    const int milliseconds =
        static_cast<int>(std::clamp(remaining, 1.0, 1.0 * kLongestSleepMilliseconds));
    if (HostWindowIsOpen()) {
      WaitForWindowEvents(milliseconds);
    } else {
      SleepMilliseconds(milliseconds);
    }
  }
}

}  // namespace

const HostOperations kLiveHost = {
    .openDisplay = OpenDisplay,
    .closeDisplay = CloseHostWindow,
    .showScreen = ShowScreen,
    .presentFrame = PresentFrame,
    .pumpEvents = PumpEvents,
    .sleepUntil = SleepUntil,
    .waitForKey = WaitForAnyKey,
    .shutDown = ShutDownHost,
};

void StartLiveHost() {
  UseHost(kLiveHost);
  StartRealClock();
  SetLiveVolume(Options().volume);
  StartLiveAudio();
}

void StartLiveAudio() {
  if (const ChipSnapshot chip = ChipNow(); chip.present) AddChipOutput(MakeLiveAudio(chip));
}

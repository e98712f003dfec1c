// The live row of the host table: every operation goes to the SDL window, and each
// looks for a signal first, so SIGINT and SIGTERM end the program in order.
#include "hosts/live.h"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "boards/board_output.h"
#include "chip/dc_blocker_and_fade.h"
#include "chip/socket.h"
#include "hosts/options.h"
#include "hosts/shared_operations_internal.h"
#include "hosts/signals_internal.h"
#include "live_audio_internal.h"
#include "live_capture_internal.h"
#include "live_window_internal.h"
#include "machine/timeline.h"
#include "start_at_internal.h"
#include "window_memory_internal.h"

namespace {

// The longest single sleep: events and signals are looked at least this often.
constexpr int kLongestSleepMilliseconds = 50;

// Recordings come and go beside the live demo, each with encoders whose pictures
// are blocks of megabytes. A block this large or larger is mapped for itself and
// given back to the system when freed. Left to itself, glibc raises this size to
// the largest block freed, so the next recording's blocks stay in its heaps, which
// then grow by steps with the recordings made (130 MB after 25 at 1600x1200).
constexpr int kMappedBlockBytes = 128 * 1024;

// The board the live sound plays on, if any.
std::optional<BoardChoice> LiveBoard;

// The sound starts with the first window: without a display the run ends at once,
// with one line that says why and no second one about a sound card.
bool OpenDisplay() {
  static bool soundStarted = false;
  if (!OpenHostWindow(Options())) return false;
  if (!soundStarted) StartLiveAudio();
  soundStarted = true;
  return true;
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

// The viewer's pause. The machine stands still between two frames, the frame on
// the screen: the timeline is held, so the clock the demo reads, the bus and the
// chip see no time pass; the sound fades out where it is. Events go on (the window
// is redrawn, keys are read). Going on, everything continues from the same row and
// the same moment of the frame's wait; a step lets one frame run, then holds again.
void HoldFrame() {
  if (!PauseWanted()) return;
  HoldMachineTime();
  HoldLiveSound();
  ShowHeldInTitle(true);
  bool step = false;
  while (HostWindowIsOpen() && PauseWanted() && !step) {
    EndProgramOnSignal();
    WaitForWindowEvents(kLongestSleepMilliseconds);
    step = TakeFrameStep();
  }
  if (!PauseWanted() || !HostWindowIsOpen()) ShowHeldInTitle(false);
  GoOnWithLiveSound();
  GoOnWithMachineTime();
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

// A recording still running ends first, with the picture and sound of the end; the
// captures are told of, but do not change the exit status. Then the chip's other
// outputs (the sound card) finish with the host.
bool ShutDown() {
  // A recording still running at the end ends as the music does: the voices are
  // keyed off while it still hears the chip, and it takes the release with it.
  KeyOffChipVoices();
  EndCaptures(MachineTime() + kEndFadeSeconds);
  RememberWindow();
  return ShutDownHost();
}

}  // namespace

const HostOperations kLiveHost = {
    .openDisplay = OpenDisplay,
    .closeDisplay = CloseHostWindow,
    .showScreen = ShowScreen,
    .presentFrame = PresentFrame,
    .holdFrame = HoldFrame,
    .pumpEvents = PumpEvents,
    .sleepUntil = SleepUntil,
    .waitForKey = WaitForAnyKey,
    .shutDown = ShutDown,
};

void StartLiveHost() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes);  // fixed: a closed recording gives back its blocks
#endif
  RecallWindow(Options());
  SetLiveVolume(Options().volume);
  if (Options().startAt > 0) {
    StartAtFrame(Options().startAt, Options().clockGiven ? Options().clockStart : LocalTimeOfDay(),
                 kLiveHost);
    return;
  }
  UseHost(kLiveHost);
  StartRealClock();
}

void StartLiveAudio() {
  const ChipSnapshot chip = ChipNow();
  if (LiveBoard) {
    AddChipOutput(MakeBoardOutput(*LiveBoard, chip));
  } else if (chip.present) {
    AddChipOutput(MakeLiveAudio(chip));
  }
}

void PlayOnBoard(const BoardChoice& board) {
  LiveBoard = board;
}

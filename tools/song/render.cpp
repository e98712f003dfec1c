#include "song/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "boards/opl_boards.h"
#include "chip/backends.h"
#include "chip/socket.h"
#include "hosts/headless.h"
#include "machine/timeline.h"
#include "music/opl.h"
#include "music/player.h"
#include "music/song.h"
#include "pc/clock.h"
#include "pc/frame_pacing.h"
#include "pc/opl2.h"
#include "recorders/chip_recordings.h"
#include "toolcommon/tool_files.h"
#include "toolcommon/tool_text.h"

namespace {

// Operator 1 of chip channels 0 to 4, as the loader programs them.
constexpr int kOperatorOffset[kSongChannels] = {0, 1, 2, 8, 9};
constexpr int kLevelGroups[2] = {2, 3};  // the carrier's 43h, the modulator's 40h
constexpr int kFeedbackGroup = 8;
constexpr int kLoudestAttenuation = 0x3F;  // 47.25 dB down
constexpr double kAttenuationStepDb = 0.75;

// The fade as a player's volume: a gain falling in a straight line from 1 to 0,
// sent to the chip as extra attenuation of every operator that is heard (the
// carrier, and the modulator too in an additive instrument), in the chip's 0.75 dB
// steps, its key scale level kept. Returns the steps now added, to skip repeats.
int SetFadeLevel(double gain, int sent) {
  const int added =
      gain <= 0.0
          ? kLoudestAttenuation
          : std::min(kLoudestAttenuation,
                     static_cast<int>(std::lround(-20.0 * std::log10(gain) / kAttenuationStepDb)));
  if (added == sent) return sent;
  auto word = [](int group, int ch) { return InstrumentTable[2 * InstrumentWord(group, ch)]; };
  for (int ch = 0; ch < kSongChannels; ++ch) {
    const bool additive = word(kFeedbackGroup, ch) & 1;
    for (int heard = 0; heard < (additive ? 2 : 1); ++heard) {
      const int level = word(kLevelGroups[heard], ch);
      const int attenuation = std::min(kLoudestAttenuation, (level & 0x3F) + added);
      const int reg = kOplLevel + kOperatorOffset[ch] + (heard == 0 ? kOplCarrierOffset : 0);
      WriteOplRegister(static_cast<Integer>(reg),
                       static_cast<Integer>((level & 0xC0) | attenuation));
    }
  }
  return added;
}

// The machine time the clock's next tick begins at (a hair off at most, which no
// sample shows).
double NextTick() {
  const double tick = std::floor((kOfflineClockStart + MachineTime()) * kTicksPerSecond) + 1;
  return tick / kTicksPerSecond - kOfflineClockStart;
}

// The song goes on for `seconds` while it fades: the rows are played as they fall
// due, the level is lowered at every tick of the clock, and the sound ends at the
// fade's end.
void PlayFading(double seconds) {
  const double start = MachineTime();
  const double end = start + seconds;
  int sent = 0;
  while (true) {
    const double due = static_cast<double>(LastTickTime) + static_cast<double>(TickInterval);
    if (static_cast<double>(ReadClock()) >= due) PlayRow();  // due now: no wait
    sent = SetFadeLevel(1.0 - (MachineTime() - start) / seconds, sent);
    UpdateChipOutputs();
    if (ChipOutputFailed() || NextTick() >= end) break;
    // To the next tick, as the row player's wait goes.
    BeginFrameWait();
    const Real reading = ReadClock();
    while (ReadClock() == reading) {
    }
    EndFrameWait();
  }
  SpendBusTime(end - MachineTime());
}

}  // namespace

int RenderSong(const RenderRequest& request) {
  // A board plays in real time; a render runs on simulated time, into a file.
  std::string boardError;
  if (ParseBoardChoice(request.backend, boardError) || !boardError.empty()) {
    std::fprintf(stderr,
                 "galvorine-song: --opl %s: a render plays on no board; play plays on one\n",
                 ShownWord(request.backend).c_str());
    return 2;
  }
  if (!SelectOplBackend(request.backend)) {
    std::fprintf(stderr, "galvorine-song: unknown chip '%s' (%s)\n",
                 ShownWord(request.backend).c_str(), std::string(OplBackendNames()).c_str());
    return 2;
  }
  const std::string base = LoaderBase(request.source);
  RefuseToolInputAsOutput(request.wavPath);
  // No window, and a song that cannot be loaded still leaves a finished WAV file.
  UseHost(kHeadlessHost);
  InsertOplSocket();
  StartSimulatedClock(kOfflineClockStart);
  // The reason for a failure is on standard error.
  if (!StartWavRecording(request.wavPath)) return 1;
  StartSong(base, request.choice);
  for (int row = 0; row < request.loops * SongLength; ++row) {
    Integer played = CurrentRow;
    // The row's start, the moment it is due, as the looping VGM times it too.
    WaitForTheNextRow();
    const double start = MachineTime();
    PlayRow();
    UpdateChipOutputs();
    // A full disk stops the render at the row it happened in.
    if (ChipOutputFailed()) {
      FinishChipOutputs();
      return 1;
    }
    // The WAV file began at machine time 0: sample n sounds at n / rate seconds.
    if (request.listRows) {
      char line[64];
      std::snprintf(line, sizeof line, "%2d %.6f\n", played, start);
      try {
        WriteToolStandardOutput(line);
      } catch (const ToolFileError& error) {
        // No reader for the list: the sound stops here too, finished as far as it got.
        std::fprintf(stderr, "galvorine-song: %s\n", error.what());
        FinishChipOutputs();
        return 1;
      }
    }
  }
  // Let the last row ring for its full time before the recording ends, or the fade
  // begin.
  WaitForTheNextRow();
  if (request.fadeSeconds > 0) PlayFading(request.fadeSeconds);
  if (ChipOutputFailed()) {
    FinishChipOutputs();
    return 1;
  }
  return FinishChipOutputs() ? 0 : 1;
}

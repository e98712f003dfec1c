#include "tools/song/render.h"

#include <cstdio>
#include <string>

#include "chip/backends.h"
#include "chip/socket.h"
#include "hosts/headless.h"
#include "machine/timeline.h"
#include "music/player.h"
#include "music/song.h"
#include "pc/clock.h"
#include "pc/frame_pacing.h"
#include "recorders/chip_recordings.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_text.h"

int RenderSong(const RenderRequest& request) {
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
  // Let the last row ring for its full time before the recording ends.
  WaitForTheNextRow();
  return FinishChipOutputs() ? 0 : 1;
}

#include "tools/song/render.h"

#include <cstdio>

#include "chip/backends.h"
#include "chip/socket.h"
#include "hosts/headless.h"
#include "machine/timeline.h"
#include "music/opl.h"
#include "music/player.h"
#include "music/song.h"
#include "pc/clock.h"
#include "pc/frame_pacing.h"
#include "recorders/chip_recordings.h"

namespace {

// Noon: far from the midnight wrap of the clock.
constexpr double kRenderClockStart = 12 * 3600.0;

}  // namespace

int RenderSong(const RenderRequest& request) {
  if (!SelectOplBackend(request.backend)) {
    std::fprintf(stderr, "galvorine-song: unknown chip '%s' (%s)\n", request.backend.c_str(),
                 std::string(OplBackendNames()).c_str());
    return 2;
  }
  // No window, and a song that cannot be loaded still leaves a finished WAV file.
  UseHost(kHeadlessHost);
  InsertOplSocket();
  StartSimulatedClock(kRenderClockStart);
  // The reason for a failure is on standard error.
  if (!StartWavRecording(request.wavPath)) return 1;
  // The demo's start: chip reset, then the song.
  ResetOpl();
  LoadSong(request.base);
  for (int row = 0; row < request.loops * SongLength; ++row) {
    Integer played = CurrentRow;
    PlayRow();
    // The WAV file began at machine time 0: sample n sounds at n / rate seconds.
    if (request.listRows) std::printf("%2d %.6f\n", played, MachineTime());
  }
  // Let the last row ring for its full time before the recording ends: a wait like
  // the row player's, so the clock moves on as it does there.
  BeginFrameWait();
  double end = static_cast<double>(LastTickTime) + static_cast<double>(TickInterval);
  while (ReadClock() < end) {
  }
  EndFrameWait();
  return FinishChipOutputs() ? 0 : 1;
}

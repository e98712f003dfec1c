#include "tools/song/render.h"

#include <cstdio>

#include "music/player.h"
#include "music/song.h"
#include "platform/chip.h"
#include "platform/clock.h"

int RenderSong(const RenderRequest& request) {
  if (!SelectOplBackend(request.backend)) {
    std::fprintf(stderr, "galvorine-song: unknown chip '%s' (%s)\n", request.backend.c_str(),
                 std::string(OplBackendNames()).c_str());
    return 2;
  }
  const std::string base = LoaderBase(request.source);
  StartSimulatedClock(kOfflineClockStart);
  if (!StartWavRecording(request.wavPath)) return 1;  // the reason is on standard error
  StartSong(base, request.choice);
  for (int row = 0; row < request.loops * SongLength; ++row) {
    Integer played = CurrentRow;
    PlayRow();
    // The WAV file began at machine time 0: sample n sounds at n / rate seconds.
    if (request.listRows) std::printf("%2d %.6f\n", played, MachineTime());
  }
  // Let the last row ring for its full time before the recording ends: a wait like
  // the row player's, so the clock moves on as it does there.
  PresentFrame();
  double end = static_cast<double>(LastTickTime) + static_cast<double>(TickInterval);
  while (ReadClock() < end) {
  }
  return FinishChipOutputs() ? 0 : 1;
}

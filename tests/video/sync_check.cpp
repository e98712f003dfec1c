// galvorine-sync-check: how far apart the sound and the pictures of a rendered video
// are, at its start and at its end, from its decoded streams.
//
// usage: galvorine-sync-check VIDEO WAV VGM SONG.MTP
//   WAV and VGM from the same render as VIDEO, which has every frame at its own
//   time (no --video-fps). Prints, for the first and the last ten seconds, how far
//   the video's sound is from the WAV and the largest distance between a row's
//   first sound and the picture that follows it; exits 1 when that is a video
//   frame or more.
#include <cstdio>

#include "tests/video/av_sync.h"

// Two ticks of the BIOS clock: the shortest a frame is shown.
constexpr double kShortestFrame = 2 * 65536 / 1193182.0;

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: galvorine-sync-check VIDEO WAV VGM SONG.MTP\n");
    return 2;
  }
  std::string error;
  std::vector<DecodedPicture> pictures;
  DecodedSound sound;
  if (!ReadPictures(argv[1], false, pictures, error) || !ReadSound(argv[1], sound, error)) {
    std::fprintf(stderr, "galvorine-sync-check: %s\n", error.c_str());
    return 2;
  }
  const std::vector<float> wav = av_sync::WavLeft(argv[2]);
  const double end = wav.size() / 49716.0;
  const auto rows =
      av_sync::RowSounds(av_sync::VgmWriteTimes(argv[3]), av_sync::RowsWithEvents(argv[4]),
                         static_cast<long>(pictures.size()));
  std::printf("%s: %zu pictures, %zu rows with sound, %.3f s\n", argv[1], pictures.size(),
              rows.size(), end);
  bool ok = pictures.size() > 1;
  struct Window {
    const char* name;
    double from, to;
  };
  for (const Window& w : {Window{"start", 0.5, 10.5}, Window{"end", end - 10.5, end - 0.5}}) {
    const double lag = av_sync::SoundLag(sound, wav, 49716, w.from, w.to);
    const std::vector<double> errors = av_sync::SyncErrors(rows, pictures, lag, w.from, w.to);
    const double largest = av_sync::Largest(errors);
    std::printf(
        "  %-5s sound %+.2f ms from the WAV; %zu rows, each within %.2f ms of its picture%s\n",
        w.name, lag * 1000, errors.size(), largest * 1000,
        largest < kShortestFrame ? "" : " (a video frame or more)");
    ok = ok && !errors.empty() && largest < kShortestFrame;
  }
  return ok ? 0 : 1;
}

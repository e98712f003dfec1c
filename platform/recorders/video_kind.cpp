#include "recorders/video_kind.h"

#include <algorithm>

#include "pc/display.h"
#include "recorders/output_files.h"

namespace {

struct KindInfo {
  VideoKind kind;
  std::string_view ending;
  const char* name;  // for the user, with its article
  bool halvesColour;
  VideoSize size;
};

// MKV is RGB, so any whole factor is exact and 5x6 costs a quarter of the pixels of
// 10x12; MP4 and WebM are 4:2:0 and take the smallest square-pixel 4:3 size whose
// factors are both even, which video sites also treat as better than 1080p.
constexpr KindInfo kKinds[] = {
    {VideoKind::kMp4, ".mp4", "an MP4", true, kEvenSquarePixels},
    {VideoKind::kMkv, ".mkv", "an MKV", false, kSquarePixels},
    {VideoKind::kWebm, ".webm", "a WebM", true, kEvenSquarePixels},
};

const KindInfo& InfoOf(VideoKind kind) {
  return *std::find_if(std::begin(kKinds), std::end(kKinds),
                       [kind](const KindInfo& info) { return info.kind == kind; });
}

// The even factors nearest an odd one (the factor itself when even) that keep the
// side within kLargestVideoSide: the smaller and the larger.
void EvenNear(int factor, int unit, int& down, int& up) {
  if (factor % 2 == 0) {
    down = up = factor;
    return;
  }
  up = (factor + 1) * unit <= kLargestVideoSide ? factor + 1 : factor - 1;
  down = factor > 1 ? factor - 1 : up;
}

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

std::optional<VideoKind> VideoKindOf(std::string_view path) {
  for (const KindInfo& info : kKinds) {
    if (EndsWithIgnoringCase(path, info.ending)) return info.kind;
  }
  return std::nullopt;
}

bool HalvesColour(VideoKind kind) {
  return InfoOf(kind).halvesColour;
}

VideoSize DefaultVideoSize(VideoKind kind) {
  return InfoOf(kind).size;
}

VideoSize VideoSizeFor(VideoKind kind, int width, int height) {
  if (width <= 0 || height <= 0) return DefaultVideoSize(kind);
  return {width, height};
}

std::string BlendWarning(VideoKind kind, const VideoSize& size) {
  const int across = size.ScaleX(), down = size.ScaleY();
  if (!HalvesColour(kind) || (across % 2 == 0 && down % 2 == 0)) return {};
  int leftX = 0, rightX = 0, lowY = 0, highY = 0;
  EvenNear(across, kScreenWidth, leftX, rightX);
  EvenNear(down, kScreenHeight, lowY, highY);
  const std::string smaller = SizeText(leftX * kScreenWidth, lowY * kScreenHeight);
  const std::string larger = SizeText(rightX * kScreenWidth, highY * kScreenHeight);
  return "--video-size " + SizeText(size.width, size.height) + " enlarges each pixel " +
         std::to_string(across) + "x" + std::to_string(down) + ", and " + InfoOf(kind).name +
         " keeps one colour for each 2x2 block, so neighbouring pixels' colours will blend; " +
         (smaller == larger ? larger + " keeps them apart"
                            : smaller + " or " + larger + " keep them apart");
}

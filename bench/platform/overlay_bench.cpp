// What the window's overlay costs when it is drawn again over a redrawn picture:
// the level's notice with both marks, and the key help, in full screen at 1080
// rows (a 1440x1080 picture).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "hosts/window_overlay.h"

namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 1080;

void DrawOver(benchmark::State& state, const OverlayContent& content) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    const PictureArea area =
        DrawOverlay(content, pixels.data(), kWidth, kWidth, kHeight, {0, 0, kWidth, kHeight});
    benchmark::DoNotOptimize(area);
    benchmark::ClobberMemory();
  }
}

void BM_OverlayNoticeAndMarks(benchmark::State& state) {
  OverlayContent content;
  content.notice = VolumeNotice(70);
  content.paused = content.recording = true;
  DrawOver(state, content);
}
BENCHMARK(BM_OverlayNoticeAndMarks);

void BM_OverlayKeyHelp(benchmark::State& state) {
  OverlayContent content;
  content.keyHelp = true;
  DrawOver(state, content);
}
BENCHMARK(BM_OverlayKeyHelp);

}  // namespace

// The per-frame cost of the screen effects: one frame's three scroller steps, and
// one frame's trails (drawn, then erased).
#include <benchmark/benchmark.h>

#include "driver/texts.h"
#include "effects/scroller.h"
#include "effects/trails.h"
#include "machine/reset.h"
#include "machine/screen.h"
#include "machine/timeline.h"
#include "pc/display.h"

namespace {

void ScrollerFrame(benchmark::State& state) {
  ResetDisplay();
  SetGraphicsMode();
  ResetScroller();
  ScrollPos = 1;
  ScrollColumn = -1;
  ShadeStep = 1;
  ScrollText.clear();
  for (int code = 32; code <= 121; ++code) ScrollText += static_cast<char>(code);
  for (auto _ : state) {
    ScrollStep();
    ScrollStep();
    ScrollStep();
  }
  benchmark::DoNotOptimize(ScreenPixels().data());
}
BENCHMARK(ScrollerFrame);

void TrailsFrame(benchmark::State& state) {
  ResetDisplay();
  SetGraphicsMode();
  ResetTrails();
  StartSimulatedClock(12 * 3600.0);
  for (auto _ : state) {
    AdvanceTrails();
    EraseTrails();
  }
  benchmark::DoNotOptimize(ScreenPixels().data());
}
BENCHMARK(TrailsFrame);

}  // namespace

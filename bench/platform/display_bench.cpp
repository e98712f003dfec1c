// Costs of the display operations that every frame makes many times: the logo's
// 162 lines (drawn and erased), lines with ends far off the screen, the scroller's
// band copied out and pasted back, and a caption line.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "machine/reset.h"
#include "machine/screen.h"
#include "pc/display.h"

namespace {

void StartScreen() {
  ResetClock();
  ResetDisplay();
  SetGraphicsMode();
}

// Lines of the logo's size around the screen's centre.
void BM_DrawLine(benchmark::State& state) {
  StartScreen();
  int i = 0;
  for (auto _ : state) {
    const Integer x = static_cast<Integer>(60 + i * 37 % 190);
    const Integer y = static_cast<Integer>(15 + i * 23 % 120);
    DrawLine(x, y, static_cast<Integer>(320 - x), static_cast<Integer>(160 - y), 10);
    ++i;
  }
  benchmark::DoNotOptimize(ScreenPixels().data());
}
BENCHMARK(BM_DrawLine);

// A line whose ends lie tens of thousands of pixels off the screen costs no more
// than the part of it that shows.
void BM_DrawLineFarOff(benchmark::State& state) {
  StartScreen();
  for (auto _ : state) DrawLine(-30000, -20000, 30000, 21000, 10);
  benchmark::DoNotOptimize(ScreenPixels().data());
}
BENCHMARK(BM_DrawLineFarOff);

// The scroller's band shift: 318x16 out, and back 2 pixels further left.
void BM_BandCopyAndPaste(benchmark::State& state) {
  StartScreen();
  std::array<std::uint8_t, 2001 * 4> band{};
  for (auto _ : state) {
    CopyBlock(2, 175, 319, 190, band);
    PasteBlock(0, 175, band);
  }
  benchmark::DoNotOptimize(band.data());
}
BENCHMARK(BM_BandCopyAndPaste);

void BM_PrintCaption(benchmark::State& state) {
  StartScreen();
  for (auto _ : state) {
    SetCursor(2, 1);
    PrintLine("0123456789012345678901234567890123456789");
  }
  benchmark::DoNotOptimize(ScreenPixels().data());
}
BENCHMARK(BM_PrintCaption);

}  // namespace

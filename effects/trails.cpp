#include "effects/trails.h"

#include <cmath>

#include "pc/clock.h"
#include "pc/display.h"
#include "pc/random.h"

std::array<Integer, 31> TrailA, TrailB;

namespace {

// VGA default palette entries: light grey for layer A, white for layer B.
constexpr Integer kLightGrey = 7;
constexpr Integer kWhite = 15;
constexpr Integer kBlack = 0;

// New heights fall in rows 0..169, clear of the scroller's band below.
constexpr Real kHeightRange = 170;

// The height of a new dot. The product is kept in double precision: rounding it to
// single precision first could round a value just below 1 up to exactly 170.
Integer NewHeight() {
  return static_cast<Integer>(std::floor(static_cast<double>(NextRandom()) * kHeightRange));
}

// One loop for both layers, layer A first in every pass. Where the layers meet
// (x 30, 60, ..., 300) layer B reaches the pixel in an earlier pass than layer A,
// so the shared pixel shows layer A's light grey.
// Layer B places 21..30 lie beyond the right edge and are clipped by the display.
void PlotTrails(Integer colorA, Integer colorB) {
  for (Integer i = 0; i <= 30; ++i) {
    PlotPixel(static_cast<Integer>(10 * i + 10), TrailA[i], colorA);
    PlotPixel(static_cast<Integer>(15 * i + 15), TrailB[i], colorB);
  }
}

}  // namespace

void AdvanceTrails() {
  // Downwards, so every value moves exactly one place; place 30 falls off.
  for (Integer i = 29; i >= 0; --i) {
    TrailA[i + 1] = TrailA[i];
    TrailB[i + 1] = TrailB[i];
  }

  ReseedRandom(static_cast<double>(ReadClock()));
  TrailA[0] = NewHeight();
  TrailB[0] = NewHeight();

  PlotTrails(kLightGrey, kWhite);
}

void EraseTrails() {
  PlotTrails(kBlack, kBlack);
}

void ResetTrails() {
  TrailA.fill(0);
  TrailB.fill(0);
}

// What the scroller's band must look like, worked out from the font alone: the
// characters enter one 2-pixel column per step, nine steps a character (eight
// glyph columns and a gap), striped 1, 2, 3, 4, 3, 2, 1, 0 across the glyph
// columns, and everything moves 2 pixels left per step.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/screen.h"
#include "platform/pc/font_internal.h"

inline constexpr int kBandTop = 175;
inline constexpr int kBandRows = 16;

using BandImage = std::array<std::array<int, 320>, kBandRows>;

// The band after `steps` steps from the start state, with `shown` the characters
// in the order they entered (wraps and message changes already spelled out).
inline BandImage ExpectedBand(std::string_view shown, int steps) {
  constexpr int kStripe[8] = {1, 2, 3, 4, 3, 2, 1, 0};
  BandImage band{};
  // Only the latest 158 steps are still on the visible 316 pixels.
  for (int step = steps > 158 ? steps - 157 : 1; step <= steps; ++step) {
    const int character = (step - 1) / 9;
    const int column = (step - 1) % 9;
    if (column == 8 || character >= static_cast<int>(shown.size())) continue;
    const int x = 314 - 2 * (steps - step);
    const Glyph& glyph = FontGlyph(static_cast<std::uint8_t>(shown[character]));
    for (int row = 0; row < 8; ++row) {
      if (((glyph[row] >> (7 - column)) & 1) == 0) continue;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) band[2 * row + dy][x + dx] = kStripe[column];
    }
  }
  return band;
}

inline BandImage BandOnScreen() {
  BandImage band{};
  for (int y = 0; y < kBandRows; ++y)
    for (int x = 0; x < 320; ++x) band[y][x] = ScreenPixels()[(kBandTop + y) * 320 + x];
  return band;
}

// "" when equal, else where and how they first differ (a whole image is unreadable).
inline std::string FirstDifference(const BandImage& expected, const BandImage& actual) {
  for (int y = 0; y < kBandRows; ++y)
    for (int x = 0; x < 320; ++x)
      if (expected[y][x] != actual[y][x])
        return "x " + std::to_string(x) + ", y " + std::to_string(kBandTop + y) + ": expected " +
               std::to_string(expected[y][x]) + ", got " + std::to_string(actual[y][x]);
  return "";
}

// Pixels, lines and boxes on the 320x200 screen, clipped to it without error.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pc/display.h"
#include "vga_internal.h"

namespace {

void Put(int x, int y, std::uint8_t color) {
  VgaPixels[y * kScreenWidth + x] = color;
}

// Rows and columns of a box, clipped to the screen.
void HorizontalRun(int y, int xFrom, int xTo, std::uint8_t color) {
  if (y < 0 || y >= kScreenHeight) return;
  xFrom = std::max(xFrom, 0);
  xTo = std::min(xTo, kScreenWidth - 1);
  for (int x = xFrom; x <= xTo; ++x) Put(x, y, color);
}

void VerticalRun(int x, int yFrom, int yTo, std::uint8_t color) {
  if (x < 0 || x >= kScreenWidth) return;
  yFrom = std::max(yFrom, 0);
  yTo = std::min(yTo, kScreenHeight - 1);
  for (int y = yFrom; y <= yTo; ++y) Put(x, y, color);
}

}  // namespace

void PlotPixel(Integer x, Integer y, Integer color) {
  if (OnScreen(x, y)) Put(x, y, static_cast<std::uint8_t>(color));
}

int ReadPixel(Integer x, Integer y) {
  return OnScreen(x, y) ? VgaPixels[y * kScreenWidth + x] : -1;
}

// Step i of n along the longer axis puts the shorter axis at i * d / n rounded to
// nearest, halves away from the start. The position of every step follows from i
// alone, so the steps off the screen are skipped without walking them, ends far off
// the screen cost nothing, and a line redrawn with the same ends in the same order
// sets exactly the same pixels.
void DrawLine(Integer x1, Integer y1, Integer x2, Integer y2, Integer color) {
  const auto c = static_cast<std::uint8_t>(color);
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int majorStart = xMajor ? x1 : y1;
  const int minorStart = xMajor ? y1 : x1;
  const int majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const std::int64_t n = std::abs(xMajor ? dx : dy);
  const std::int64_t m = std::abs(xMajor ? dy : dx);
  const int majorLimit = (xMajor ? kScreenWidth : kScreenHeight) - 1;

  // The steps whose major coordinate lies on the screen.
  std::int64_t first = majorStep > 0 ? -majorStart : majorStart - majorLimit;
  std::int64_t last = majorStep > 0 ? majorLimit - majorStart : majorStart;
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, n);

  if (first > last) return;
  // offset = (2im + n) / 2n, carried from step to step as quotient and remainder.
  const std::int64_t denominator = 2 * std::max<std::int64_t>(n, 1);
  const std::int64_t numerator = 2 * first * m + n;
  std::int64_t offset = numerator / denominator;
  std::int64_t remainder = numerator % denominator;
  for (std::int64_t i = first; i <= last; ++i) {
    const int major = majorStart + static_cast<int>(i) * majorStep;
    const int minor = minorStart + static_cast<int>(offset) * minorStep;
    const int x = xMajor ? major : minor;
    const int y = xMajor ? minor : major;
    if (OnScreen(x, y)) Put(x, y, c);
    remainder += 2 * m;
    if (remainder >= denominator) {  // m <= n: at most one carry per step
      remainder -= denominator;
      ++offset;
    }
  }
}

void DrawBox(Integer x1, Integer y1, Integer x2, Integer y2, Integer color) {
  const auto c = static_cast<std::uint8_t>(color);
  const int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  HorizontalRun(top, left, right, c);
  if (bottom != top) HorizontalRun(bottom, left, right, c);
  VerticalRun(left, top + 1, bottom - 1, c);
  if (right != left) VerticalRun(right, top + 1, bottom - 1, c);
}

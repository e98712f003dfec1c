/*
 * Works out two geometries from plain integers, without touching a window or keeping state between
 * calls: where the picture lies in an output, and how large the first window is. FitScreen raises
 * the output to at least 1 x 1, then either searches whole-number enlargements or computes the
 * largest rectangle of the wanted proportions. Both paths end in Centred, which sets the borders.
 * StartingWindowSize stands apart and takes an explicit size first, then a multiple, then its own
 * choice.
 */
#include "hosts/screen_fit.h"

#include <algorithm>
#include <cmath>

#include "pc/display.h"

namespace {

// The shape of an emulated pixel, height over width, on a 4:3 monitor.
constexpr double kVgaPixelShape = (3.0 / 200) / (4.0 / 320);
// How far a whole-pixel enlargement may stray from that shape and still count as 4:3.
constexpr double kShapeTolerance = 0.125;

// Cutting the picture to the output keeps x and y from going negative. The scales round down but
// stay at least 1: 1440x1080 gives 4 and 5.
ScreenFit Centred(int outputWidth, int outputHeight, int width, int height) {
  ScreenFit fit;
  fit.width = std::min(width, outputWidth);
  fit.height = std::min(height, outputHeight);
  fit.x = (outputWidth - fit.width) / 2;
  fit.y = (outputHeight - fit.height) / 2;
  fit.scaleX = std::max(1, fit.width / kScreenWidth);
  fit.scaleY = std::max(1, fit.height / kScreenHeight);
  return fit;
}

ScreenFit WholePixelFit(int outputWidth, int outputHeight, PictureShape shape) {
  // An output under 320x200 still gets a multiple of 1; Centred then cuts the picture, so Whole()
  // is false.
  const int mostX = std::max(1, outputWidth / kScreenWidth);
  const int mostY = std::max(1, outputHeight / kScreenHeight);
  int bestX = 1;
  int bestY = 1;
  if (shape == PictureShape::kSquarePixels) {
    bestX = bestY = std::min(mostX, mostY);
  } else {
    // Within the tolerance the largest picture wins; outside it the nearest shape,
    // and of two as near the larger.
    const double tolerance = std::log1p(kShapeTolerance);
    // Logarithms make too tall and too wide by the same factor equal errors. For 1920x1080, 4 by 5
    // has shape 1.25 against 1.2 and fits, while 5 by 5 has 1.0 and does not. The 1e-9 margin
    // keeps rounding noise from separating equal shapes such as 1 by 1 and 2 by 2, so area
    // decides.
    auto worse = [&](int sx, int sy, int thanX, int thanY) {
      double error = std::abs(std::log(sy / (sx * kVgaPixelShape)));
      double thanError = std::abs(std::log(thanY / (thanX * kVgaPixelShape)));
      bool fits = error <= tolerance;
      bool thanFits = thanError <= tolerance;
      if (fits != thanFits) return thanFits;
      if (!fits && std::abs(error - thanError) > 1e-9) return error > thanError;
      return sx * sy < thanX * thanY;
    };
    for (int sy = 1; sy <= mostY; ++sy) {
      for (int sx = 1; sx <= mostX; ++sx) {
        if (worse(bestX, bestY, sx, sy)) {
          bestX = sx;
          bestY = sy;
        }
      }
    }
  }
  ScreenFit fit = Centred(outputWidth, outputHeight, kScreenWidth * bestX, kScreenHeight * bestY);
  fit.scaleX = bestX;
  fit.scaleY = bestY;
  return fit;
}

}  // namespace

ScreenFit FitScreen(int outputWidth, int outputHeight, PictureShape shape, bool wholePixels) {
  outputWidth = std::max(outputWidth, 1);
  outputHeight = std::max(outputHeight, 1);
  if (wholePixels) return WholePixelFit(outputWidth, outputHeight, shape);
  // Widest rectangle of the shape that fits, rounded to whole pixels.
  const long across = shape == PictureShape::kSquarePixels ? 8 : 4;
  const long down = shape == PictureShape::kSquarePixels ? 5 : 3;
  int width = 0;
  int height = 0;
  // Cross-multiplying compares the proportions without fractions. At 4:3, 1920x1080 gives 5760
  // against 4320, so height limits and the width becomes 1440.
  if (outputWidth * down <= outputHeight * across) {
    width = outputWidth;
    height = static_cast<int>(std::max(1L, (outputWidth * down + across / 2) / across));
  } else {
    height = outputHeight;
    width = static_cast<int>(std::max(1L, (outputHeight * across + down / 2) / down));
  }
  return Centred(outputWidth, outputHeight, width, height);
}

WindowSize StartingWindowSize(const PlatformOptions& options, int usableWidth, int usableHeight) {
  const bool usableKnown = usableWidth > 0 && usableHeight > 0;
  if (options.windowWidth > 0) {
    WindowSize size{options.windowWidth, options.windowHeight};
    if (usableKnown && (size.width > usableWidth || size.height > usableHeight)) {
      // Each side is cut separately, so proportions may change. The minimum is applied last and
      // wins over a smaller desktop.
      size.width = std::max(kScreenWidth, std::min(size.width, usableWidth));
      size.height = std::max(kScreenHeight, std::min(size.height, usableHeight));
      size.broughtWithin = true;
    }
    return size;
  }
  const int unitHeight = options.shape == PictureShape::kSquarePixels ? 200 : 240;
  // The 0 for an unknown desktop is never used as a limit, since tooLarge also requires
  // usableKnown.
  const int fitting =
      usableKnown ? std::max(1, std::min(usableWidth / 320, usableHeight / unitHeight)) : 0;
  if (options.scale > 0) {
    const bool tooLarge = usableKnown && options.scale > fitting;
    const int multiple = tooLarge ? fitting : options.scale;
    return {320 * multiple, unitHeight * multiple, tooLarge, multiple};
  }
  int multiple = 3;
  if (usableKnown) {
    // A tenth of each side stays free: 1920x1040 allows 5 across and 3 down, so 3 is taken. The
    // clamp lifts 0 on a tiny desktop to 1.
    multiple = std::min(usableWidth * 9 / 10 / 320, usableHeight * 9 / 10 / unitHeight);
    multiple = std::clamp(multiple, 1, 4);
  }
  return {320 * multiple, unitHeight * multiple};
}

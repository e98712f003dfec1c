#include "hosts/screen_fit.h"

#include <algorithm>

#include "pc/display.h"

ScreenFit FitScreen(int outputWidth, int outputHeight) {
  outputWidth = std::max(outputWidth, 1);
  outputHeight = std::max(outputHeight, 1);
  ScreenFit fit;
  // Widest 4:3 rectangle that fits, rounded to whole pixels.
  if (static_cast<long>(outputWidth) * 3 <= static_cast<long>(outputHeight) * 4) {
    fit.width = outputWidth;
    fit.height = std::max(1, (outputWidth * 3 + 2) / 4);
  } else {
    fit.height = outputHeight;
    fit.width = std::max(1, (outputHeight * 4 + 1) / 3);
  }
  fit.width = std::min(fit.width, outputWidth);
  fit.height = std::min(fit.height, outputHeight);
  fit.x = (outputWidth - fit.width) / 2;
  fit.y = (outputHeight - fit.height) / 2;
  fit.scaleX = std::max(1, fit.width / kScreenWidth);
  fit.scaleY = std::max(1, fit.height / kScreenHeight);
  return fit;
}

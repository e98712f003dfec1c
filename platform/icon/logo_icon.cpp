#include "icon/logo_icon.h"

#include <algorithm>
#include <cmath>

#include "logo/logo.h"
#include "machine/reset.h"
#include "machine/screen.h"
#include "pc/display.h"

namespace {

// The icon shows the logo's first letter, the G (model x -110 to -90), moved to the
// model's origin and enlarged, in the pose of this many frames of tumbling from the
// start pose, when its depth shows.
constexpr int kLetterRight = -90;
constexpr int kLetterMiddle = -100;
constexpr int kEnlarge = 5;  // the turned letter stays wholly on the screen
constexpr int kPoseFrames = 8;
constexpr Integer kLogoColor = 10;
// The default palette's light green (color 10), the logo's own color.
constexpr int kGreen[3] = {21, 63, 21};
constexpr int kShades = 64;
// A screen pixel is 1.2 times as tall as wide on the 4:3 screen; the icon's pixels
// are square.
constexpr double kPixelAspect = 1.2;
constexpr double kMargin = 0.06;  // of the icon's size on every side
constexpr int kSubsamples = 4;    // per icon pixel and axis

struct Box {
  int left = kScreenWidth, top = kScreenHeight, right = -1, bottom = -1;
};

Box LitBox(const ScreenMemory& screen) {
  Box box;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (screen[y * kScreenWidth + x] == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

}  // namespace

LogoIcon DrawLogoIcon(int size) {
  ResetDisplay();
  ResetLogo();
  DecodeModel();
  // The other letters' edges collapse onto the G's first point, already drawn.
  const auto inLetter = [](int slot) { return ModelX[slot] <= kLetterRight; };
  for (int edge = 0; edge < EdgeCount; ++edge) {
    if (!inLetter(EdgeFrom[edge]) || !inLetter(EdgeTo[edge])) EdgeFrom[edge] = EdgeTo[edge] = 0;
  }
  for (int slot = 0; slot < VertexCount; ++slot) {
    ModelX[slot] = static_cast<Integer>((ModelX[slot] - kLetterMiddle) * kEnlarge);
    ModelY[slot] = static_cast<Integer>(ModelY[slot] * kEnlarge);
    ModelZ[slot] = static_cast<Integer>(ModelZ[slot] * kEnlarge);
  }
  AngleB = -AngleStep;
  AngleC = -AngleStep;
  for (int frame = 0; frame <= kPoseFrames; ++frame) RotateModel(VertexCount - 1);
  ProjectModel(VertexCount - 1);
  DrawEdges(kLogoColor);
  const ScreenMemory& screen = ScreenPixels();

  LogoIcon icon;
  icon.size = std::max(size, 1);
  icon.pixels.assign(static_cast<std::size_t>(icon.size) * icon.size, 0);
  for (int shade = 0; shade < kShades; ++shade) {
    for (int c = 0; c < 3; ++c) icon.palette[shade * 3 + c] = kGreen[c] * shade / (kShades - 1);
  }

  // The lit box, in square units, centred in the icon within its margin.
  const Box box = LitBox(screen);
  if (box.right >= box.left) {
    const double width = box.right - box.left + 1;
    const double height = (box.bottom - box.top + 1) * kPixelAspect;
    const double inner = icon.size * (1 - 2 * kMargin);
    const double scale = inner / std::max(width, height);  // icon pixels per square unit
    const double originX = (icon.size - width * scale) / 2;
    const double originY = (icon.size - height * scale) / 2;
    // A one-pixel line covers about scale of an icon pixel when shrunk: brightened
    // by the inverse, thin lines stay visible at small sizes.
    const double gain = std::max(1.0, 1.0 / (scale * kPixelAspect));
    for (int y = 0; y < icon.size; ++y) {
      for (int x = 0; x < icon.size; ++x) {
        int lit = 0;
        for (int sy = 0; sy < kSubsamples; ++sy) {
          for (int sx = 0; sx < kSubsamples; ++sx) {
            const double ux = (x + (sx + 0.5) / kSubsamples - originX) / scale;
            const double uy = (y + (sy + 0.5) / kSubsamples - originY) / scale;
            const int px = box.left + static_cast<int>(std::floor(ux));
            const int py = box.top + static_cast<int>(std::floor(uy / kPixelAspect));
            if (ux >= 0 && uy >= 0 && px <= box.right && py <= box.bottom &&
                screen[py * kScreenWidth + px] != 0)
              ++lit;
          }
        }
        const double cover = std::min(1.0, gain * lit / (kSubsamples * kSubsamples));
        icon.pixels[static_cast<std::size_t>(y) * icon.size + x] =
            static_cast<std::uint8_t>(std::lround(cover * (kShades - 1)));
      }
    }
  }
  ResetLogo();
  ResetDisplay();
  return icon;
}

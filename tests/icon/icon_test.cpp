// The icon: the logo's G drawn small, bright and centred at every size, with the
// logo's tables and the screen left as at program start.
#include <gtest/gtest.h>

#include <algorithm>

#include "icon/logo_icon.h"
#include "logo/logo.h"
#include "machine/screen.h"

namespace {

TEST(LogoIconTest, EverySizeIsLitInsideItsMarginInTheLogosGreen) {
  for (int size : {1, 16, 24, 48, 256}) {
    SCOPED_TRACE(size);
    const LogoIcon icon = DrawLogoIcon(size);
    ASSERT_EQ(icon.size, size);
    ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(size * size));
    // Thin lines stay fully bright when shrunk.
    EXPECT_EQ(*std::max_element(icon.pixels.begin(), icon.pixels.end()), 63);
    if (size >= 16) {
      for (int k = 0; k < size; ++k) {
        EXPECT_EQ(icon.pixels[k], 0) << "top row, x " << k;
        EXPECT_EQ(icon.pixels[(size - 1) * size + k], 0) << "bottom row, x " << k;
        EXPECT_EQ(icon.pixels[k * size], 0) << "left column, y " << k;
        EXPECT_EQ(icon.pixels[k * size + size - 1], 0) << "right column, y " << k;
      }
    }
  }
  const LogoIcon icon = DrawLogoIcon(16);
  EXPECT_EQ(icon.palette[0] + icon.palette[1] + icon.palette[2], 0);
  EXPECT_EQ(icon.palette[63 * 3 + 0], 21);
  EXPECT_EQ(icon.palette[63 * 3 + 1], 63);
  EXPECT_EQ(icon.palette[63 * 3 + 2], 21);
}

// The drawing is centred: as much light left of the middle as right of it, within
// what one letter's shape allows.
TEST(LogoIconTest, TheLetterFillsTheMiddle) {
  const int size = 64;
  const LogoIcon icon = DrawLogoIcon(size);
  long left = 0, right = 0, top = 0, bottom = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int shade = icon.pixels[y * size + x];
      (x < size / 2 ? left : right) += shade;
      (y < size / 2 ? top : bottom) += shade;
    }
  }
  EXPECT_GT(left, right / 3);
  EXPECT_GT(right, left / 3);
  EXPECT_GT(top, bottom / 3);
  EXPECT_GT(bottom, top / 3);
}

TEST(LogoIconTest, LeavesTheLogoAndTheScreenAsAtStart) {
  DrawLogoIcon(32);
  EXPECT_TRUE(std::all_of(ScreenPixels().begin(), ScreenPixels().end(),
                          [](std::uint8_t p) { return p == 0; }));
  EXPECT_TRUE(std::all_of(ModelX.begin(), ModelX.end(), [](Integer v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(EdgeFrom.begin(), EdgeFrom.end(), [](Integer v) { return v == 0; }));
  EXPECT_EQ(AngleA, 0.0f);
}

}  // namespace

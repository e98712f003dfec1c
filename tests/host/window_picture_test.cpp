// The window's picture made from the screen: crisp blocks with one blended pixel at
// their edges, the CRT look's lines and light, and redrawing only what changed.
#include "hosts/window_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

PaletteMemory GreyPalette() {
  PaletteMemory palette{};
  for (int k = 0; k < 256; ++k) palette[3 * k] = palette[3 * k + 1] = palette[3 * k + 2] = k / 4;
  return palette;
}

struct Picture {
  int width, height;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture DrawFresh(const ScreenMemory& screen, const PaletteMemory& palette, int width, int height,
                  PictureLook look) {
  WindowPicture picture;
  picture.Configure(width, height, look);
  Picture out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  picture.Draw(screen, palette, out.pixels.data(), width, {0, 0, width, height});
  return out;
}

int Red(std::uint32_t c) {
  return (c >> 16) & 0xFF;
}

TEST(WindowPicture, WholeMultiplesAreExactBlocks) {
  ScreenMemory screen;
  std::mt19937 random(7);
  for (auto& pixel : screen) pixel = static_cast<std::uint8_t>(random());
  PaletteMemory palette = GreyPalette();
  std::uint32_t colors[256];
  PaletteToXrgb(palette, colors);
  for (auto [width, height] : {std::pair{320, 200}, {1600, 1200}, {960, 600}}) {
    Picture out = DrawFresh(screen, palette, width, height, PictureLook::kCrisp);
    const int sx = width / kWidth;
    const int sy = height / kHeight;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(out.At(x, y), colors[screen[(y / sy) * kWidth + x / sx]])
            << width << "x" << height << " at " << x << "," << y;
      }
    }
  }
}

// A black screen with one white column (or row): the crisp picture has it as an
// even band, every pixel white or black but for at most one blend at each edge.
TEST(WindowPicture, CrispEdgesBlendOnePixelAtMost) {
  for (auto [width, height] : {std::pair{1440, 1080}, {960, 720}, {1000, 750}, {700, 500}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    PaletteMemory palette = GreyPalette();
    palette[3 * 255] = palette[3 * 255 + 1] = palette[3 * 255 + 2] = 63;
    for (int column : {0, 1, 100, 319}) {
      ScreenMemory screen{};
      for (int y = 0; y < kHeight; ++y) screen[y * kWidth + column] = 255;
      Picture out = DrawFresh(screen, palette, width, height, PictureLook::kCrisp);
      int white = 0;
      int blended = 0;
      for (int x = 0; x < width; ++x) {
        const int red = Red(out.At(x, height / 2));
        if (red == 255) ++white;
        if (red != 0 && red != 255) ++blended;
      }
      const double block = static_cast<double>(width) / kWidth;
      EXPECT_LE(blended, 2) << "column " << column;
      EXPECT_GE(white + blended, static_cast<int>(block)) << "column " << column;
      EXPECT_LE(white, static_cast<int>(block) + 1) << "column " << column;
    }
    for (int row : {0, 57, 199}) {
      ScreenMemory screen{};
      for (int x = 0; x < kWidth; ++x) screen[row * kWidth + x] = 255;
      Picture out = DrawFresh(screen, palette, width, height, PictureLook::kCrisp);
      int blended = 0;
      int white = 0;
      for (int y = 0; y < height; ++y) {
        const int red = Red(out.At(width / 2, y));
        if (red == 255) ++white;
        if (red != 0 && red != 255) ++blended;
      }
      EXPECT_LE(blended, 2) << "row " << row;
      EXPECT_GE(white + blended, height / kHeight) << "row " << row;
    }
  }
}

// Frame after frame with a few pixels changed, and with the colors changed once:
// what is redrawn equals a picture drawn afresh, and only the changed part is.
TEST(WindowPicture, RedrawingOnlyTheChangesGivesTheSamePicture) {
  struct Size {
    int width, height;
    PictureLook look;
  };
  const Size sizes[] = {{1440, 1080, PictureLook::kCrisp}, {960, 720, PictureLook::kCrisp},
                        {333, 211, PictureLook::kCrisp},   {1440, 1080, PictureLook::kCrt},
                        {960, 720, PictureLook::kCrt},     {300, 250, PictureLook::kCrt}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message()
                 << size.width << "x" << size.height << " look " << static_cast<int>(size.look));
    std::mt19937 random(11);
    ScreenMemory screen;
    for (auto& pixel : screen) pixel = static_cast<std::uint8_t>(random() % 8);
    PaletteMemory palette = GreyPalette();
    WindowPicture picture;
    picture.Configure(size.width, size.height, size.look);
    Picture shown{size.width, size.height,
                  std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) * size.height)};
    const PictureArea all = {0, 0, size.width, size.height};
    PictureArea first = picture.Draw(screen, palette, shown.pixels.data(), size.width, all);
    EXPECT_EQ(first.width, size.width);
    EXPECT_EQ(first.height, size.height);
    EXPECT_TRUE(picture.Draw(screen, palette, shown.pixels.data(), size.width, all).Empty());
    for (int frame = 0; frame < 6; ++frame) {
      const int x = static_cast<int>(random() % kWidth);
      const int y = static_cast<int>(random() % kHeight);
      screen[y * kWidth + x] = static_cast<std::uint8_t>(200 + frame);
      if (frame == 4) palette[3 * 3] = 63;
      PictureArea drawn = picture.Draw(screen, palette, shown.pixels.data(), size.width, all);
      if (frame != 4) {
        // The changed pixel's block and its neighbours, not the whole picture.
        EXPECT_LE(drawn.width, 4 * size.width / kWidth + 4) << frame;
        EXPECT_LE(drawn.height, 4 * size.height / kHeight + 4) << frame;
      }
      Picture fresh = DrawFresh(screen, palette, size.width, size.height, size.look);
      ASSERT_EQ(shown.pixels, fresh.pixels) << "frame " << frame;
    }
  }
}

TEST(WindowPicture, DrawsOnlyInsideTheClip) {
  ScreenMemory screen;
  screen.fill(200);
  PaletteMemory palette = GreyPalette();
  for (PictureLook look : {PictureLook::kCrisp, PictureLook::kCrt}) {
    WindowPicture picture;
    picture.Configure(1000, 800, look);
    constexpr std::uint32_t kUntouched = 0x12345678;
    std::vector<std::uint32_t> pixels(1000 * 800, kUntouched);
    PictureArea drawn = picture.Draw(screen, palette, pixels.data(), 1000, {100, 50, 300, 200});
    EXPECT_EQ(drawn.x, 100);
    EXPECT_EQ(drawn.y, 50);
    EXPECT_EQ(drawn.width, 300);
    EXPECT_EQ(drawn.height, 200);
    for (int y = 0; y < 800; ++y) {
      for (int x = 0; x < 1000; ++x) {
        const bool inside = x >= 100 && x < 400 && y >= 50 && y < 250;
        ASSERT_EQ(pixels[y * 1000 + x] != kUntouched, inside) << x << "," << y;
      }
    }
    // A clip that has moved draws all of its new area, not only changes.
    drawn = picture.Draw(screen, palette, pixels.data(), 1000, {0, 0, 1000, 800});
    EXPECT_EQ(drawn.width, 1000);
    EXPECT_EQ(drawn.height, 800);
  }
}

// Down the middle of a mid-grey screen: the beam's lines, their number set by the
// room they have, and the light about that of the crisp picture.
TEST(WindowPicture, CrtLinesAndLight) {
  ScreenMemory screen;
  screen.fill(128);
  PaletteMemory palette = GreyPalette();
  struct Case {
    int width, height;
    int lines;  // dark scanlines down the picture: 0 when there is no room for them
  };
  const Case cases[] = {
      {1440, 1080, 400}, {1280, 960, 400}, {1000, 750, 200}, {640, 480, 200}, {600, 450, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Picture crt = DrawFresh(screen, palette, c.width, c.height, PictureLook::kCrt);
    Picture crisp = DrawFresh(screen, palette, c.width, c.height, PictureLook::kCrisp);
    std::vector<int> column;
    double crtSum = 0;
    double crispSum = 0;
    for (int y = 0; y < c.height; ++y) {
      column.push_back(Red(crt.At(c.width / 2, y)));
      crtSum += column.back();
      crispSum += Red(crisp.At(c.width / 2, y));
    }
    // Scanlines: the valleys down the column, a run of equal values counting once.
    std::vector<int> runs;
    for (int value : column) {
      if (runs.empty() || runs.back() != value) runs.push_back(value);
    }
    int minima = 0;
    for (std::size_t k = 1; k + 1 < runs.size(); ++k) {
      if (runs[k] < runs[k - 1] && runs[k] < runs[k + 1]) ++minima;
    }
    if (c.lines == 0) {
      EXPECT_EQ(minima, 0);
    } else {
      EXPECT_LE(std::abs(minima - c.lines), c.lines / 50 + 1);  // within 2%
      const auto [darkest, brightest] = std::minmax_element(column.begin(), column.end());
      EXPECT_LT(*darkest, *brightest * 0.75) << "scanlines too faint to see";
    }
    EXPECT_NEAR(crtSum / crispSum, 1.0, 0.12) << "the CRT look is much darker or brighter";
    // The vignette: the corner darker than the middle, gently.
    const int corner = Red(crt.At(0, c.height / 2));
    const int middle = Red(crt.At(c.width / 2, c.height / 2));
    EXPECT_LT(corner, middle);
    EXPECT_GT(corner, middle * 0.7);
  }
}

// The beam's spot spreads a single lit column into its neighbours, a little.
TEST(WindowPicture, CrtBlursAcrossSlightly) {
  PaletteMemory palette = GreyPalette();
  ScreenMemory screen{};
  for (int y = 0; y < kHeight; ++y) screen[y * kWidth + 160] = 200;
  Picture crt = DrawFresh(screen, palette, 1600, 1000, PictureLook::kCrt);
  Picture crisp = DrawFresh(screen, palette, 1600, 1000, PictureLook::kCrisp);
  // The brightest row of the beam near the middle.
  int row = 500;
  for (int y = 495; y < 505; ++y) {
    if (Red(crt.At(802, y)) > Red(crt.At(802, row))) row = y;
  }
  int litCrt = 0;
  int litCrisp = 0;
  for (int x = 0; x < 1600; ++x) {
    if (Red(crt.At(x, row)) > 8) ++litCrt;
    if (Red(crisp.At(x, row)) > 8) ++litCrisp;
  }
  EXPECT_EQ(litCrisp, 5);
  EXPECT_GT(litCrt, litCrisp) << "no blur";
  EXPECT_LE(litCrt, 3 * litCrisp) << "more than a slight blur";
}

}  // namespace

// The screen in outputs of every shape: 4:3 or 16:10, centred, enlarged by whole
// numbers first; whole pixels only when asked; the window a run starts in.
#include "hosts/screen_fit.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  int outputWidth, outputHeight;
  ScreenFit expected;
};

void Check(const Case& c, PictureShape shape, bool wholePixels) {
  ScreenFit fit = FitScreen(c.outputWidth, c.outputHeight, shape, wholePixels);
  SCOPED_TRACE(testing::Message() << c.outputWidth << "x" << c.outputHeight);
  EXPECT_EQ(fit.x, c.expected.x);
  EXPECT_EQ(fit.y, c.expected.y);
  EXPECT_EQ(fit.width, c.expected.width);
  EXPECT_EQ(fit.height, c.expected.height);
  EXPECT_EQ(fit.scaleX, c.expected.scaleX);
  EXPECT_EQ(fit.scaleY, c.expected.scaleY);
}

TEST(ScreenFit, FourByThreeCentredWithWholeNumberEnlargement) {
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720, 3, 3}},        // the window: no border
      {1920, 1080, {240, 0, 1440, 1080, 4, 5}},  // wide: borders left and right
      {1280, 1024, {0, 32, 1280, 960, 4, 4}},    // tall: borders above and below
      {1600, 1200, {0, 0, 1600, 1200, 5, 6}},    // whole numbers both ways: no smoothing left
      {320, 200, {26, 0, 267, 200, 1, 1}},       // smaller than 4:3 of 320: never below 1
      {1, 1, {0, 0, 1, 1, 1, 1}},                // a minimised window
      {0, 0, {0, 0, 1, 1, 1, 1}},
      {3840, 2160, {480, 0, 2880, 2160, 9, 10}},
  };
  for (const Case& c : cases) Check(c, PictureShape::kFourByThree, false);
  EXPECT_TRUE(FitScreen(1600, 1200).Whole());
  EXPECT_FALSE(FitScreen(960, 720).Whole());
}

TEST(ScreenFit, SquarePixelsAreSixteenByTen) {
  const Case cases[] = {
      {960, 600, {0, 0, 960, 600, 3, 3}},
      {960, 720, {0, 60, 960, 600, 3, 3}},
      {1920, 1080, {96, 0, 1728, 1080, 5, 5}},
      {1000, 1000, {0, 187, 1000, 625, 3, 3}},
  };
  for (const Case& c : cases) Check(c, PictureShape::kSquarePixels, false);
}

TEST(ScreenFit, WholePixelsOnlyKeepTheShapeNearest) {
  const Case fourByThree[] = {
      {1600, 1200, {0, 0, 1600, 1200, 5, 6}},     // exactly 4:3
      {1920, 1080, {320, 40, 1280, 1000, 4, 5}},  // 5:4, 4% taller than 4:3
      {2560, 1440, {320, 20, 1920, 1400, 6, 7}},  // 7:6
      {960, 720, {0, 60, 960, 600, 3, 3}},        // nothing near 4:3 fits: square, the larger
      {1280, 1024, {0, 12, 1280, 1000, 4, 5}},   {320, 200, {0, 0, 320, 200, 1, 1}},
      {200, 100, {0, 0, 200, 100, 1, 1}},  // smaller than the screen: cut to the output
  };
  for (const Case& c : fourByThree) Check(c, PictureShape::kFourByThree, true);
  const Case square[] = {
      {1920, 1080, {160, 40, 1600, 1000, 5, 5}},
      {960, 720, {0, 60, 960, 600, 3, 3}},
  };
  for (const Case& c : square) Check(c, PictureShape::kSquarePixels, true);
  EXPECT_TRUE(FitScreen(1920, 1080, PictureShape::kFourByThree, true).Whole());
}

TEST(ScreenFit, StartingWindow) {
  struct Start {
    PlatformOptions options;
    int usableWidth, usableHeight;
    int width, height;
    bool broughtWithin;
  };
  auto scaled = [](int scale, PictureShape shape = PictureShape::kFourByThree) {
    PlatformOptions options;
    options.scale = scale;
    options.shape = shape;
    return options;
  };
  auto sized = [](int width, int height) {
    PlatformOptions options;
    options.windowWidth = width;
    options.windowHeight = height;
    return options;
  };
  PlatformOptions square;
  square.shape = PictureShape::kSquarePixels;
  const PictureShape kSquare = PictureShape::kSquarePixels;
  const Start cases[] = {
      {PlatformOptions(), 1920, 1080, 1280, 960, false},  // 4 times, leaving a tenth free
      {PlatformOptions(), 1280, 1024, 960, 720, false},
      {PlatformOptions(), 3840, 2160, 1280, 960, false},  // never more than 4 times
      {PlatformOptions(), 300, 200, 320, 240, false},     // never less than once
      {PlatformOptions(), 0, 0, 960, 720, false},         // no desktop known
      {square, 1920, 1080, 1280, 800, false},
      {scaled(2), 1920, 1080, 640, 480, false},
      {scaled(2, kSquare), 1920, 1080, 640, 400, false},
      {sized(1001, 333), 1920, 1080, 1001, 333, false},
      // Larger than the usable desktop: the largest whole multiple that fits.
      {scaled(5), 1920, 1050, 1280, 960, true},
      {scaled(5), 1024, 768, 960, 720, true},
      {scaled(4), 1280, 960, 1280, 960, false},  // exactly fits
      {scaled(4), 1280, 959, 960, 720, true},
      {scaled(5, kSquare), 1920, 1050, 1600, 1000, false},
      {scaled(6, kSquare), 1920, 1050, 1600, 1000, true},
      {scaled(2), 300, 200, 320, 240, true},  // never less than once
      {scaled(50), 0, 0, 16000, 12000, false},
      // --window-size: each side within the desktop, never below 320x200.
      {sized(2000, 900), 1920, 1050, 1920, 900, true},
      {sized(1000, 1200), 1920, 1050, 1000, 1050, true},
      {sized(1920, 1050), 1920, 1050, 1920, 1050, false},
      {sized(400, 300), 300, 100, 320, 200, true},
      {sized(5000, 5000), 0, 0, 5000, 5000, false},
  };
  for (const Start& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "scale " << c.options.scale << ", size " << c.options.windowWidth << "x"
                 << c.options.windowHeight << " on " << c.usableWidth << "x" << c.usableHeight);
    WindowSize size = StartingWindowSize(c.options, c.usableWidth, c.usableHeight);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    EXPECT_EQ(size.broughtWithin, c.broughtWithin);
    if (c.options.scale > 0) {
      EXPECT_EQ(size.width, 320 * size.scale);
    }
  }
}

}  // namespace

// The screen in outputs of every shape: 4:3, centred, enlarged by whole numbers first.
#include "hosts/screen_fit.h"

#include <gtest/gtest.h>

namespace {

TEST(ScreenFit, FourByThreeCentredWithWholeNumberEnlargement) {
  struct Case {
    int outputWidth, outputHeight;
    ScreenFit expected;
  };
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
  for (const Case& c : cases) {
    ScreenFit fit = FitScreen(c.outputWidth, c.outputHeight);
    SCOPED_TRACE(testing::Message() << c.outputWidth << "x" << c.outputHeight);
    EXPECT_EQ(fit.x, c.expected.x);
    EXPECT_EQ(fit.y, c.expected.y);
    EXPECT_EQ(fit.width, c.expected.width);
    EXPECT_EQ(fit.height, c.expected.height);
    EXPECT_EQ(fit.scaleX, c.expected.scaleX);
    EXPECT_EQ(fit.scaleY, c.expected.scaleY);
  }
}

}  // namespace

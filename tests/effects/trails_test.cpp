#include "effects/trails.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/reset.h"
#include "machine/screen.h"
#include "machine/timeline.h"
#include "pc/display.h"

namespace {

constexpr int kLightGrey = 7;
constexpr int kWhite = 15;

// The screen as it must be with the current tables' dots on `screen`: layer A at
// x 10, 20, ..., 310 over layer B at x 15, 30, ..., 315; layer B's places beyond
// x 319 leave no trace anywhere.
ScreenMemory WithDots(ScreenMemory screen, int colorA, int colorB) {
  for (int i = 0; i <= 20; ++i) screen[TrailB[i] * 320 + 15 * i + 15] = colorB;
  for (int i = 0; i <= 30; ++i) screen[TrailA[i] * 320 + 10 * i + 10] = colorA;
  return screen;
}

std::string FirstDifference(const ScreenMemory& expected, const ScreenMemory& actual) {
  for (int p = 0; p < 320 * 200; ++p)
    if (expected[p] != actual[p])
      return "x " + std::to_string(p % 320) + ", y " + std::to_string(p / 320) + ": expected " +
             std::to_string(expected[p]) + ", got " + std::to_string(actual[p]);
  return "";
}

bool HeightsInRange() {
  for (int i = 0; i <= 30; ++i)
    if (TrailA[i] < 0 || TrailA[i] > 169 || TrailB[i] < 0 || TrailB[i] > 169) return false;
  return true;
}

class TrailsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplay();
    ResetTrails();
    SetGraphicsMode();
    StartSimulatedClock(12 * 3600.0);
  }
  // About one frame at the demo's pace: a tick or two of the clock.
  static void NextFrame() { SpendBusTime(0.1); }
};

TEST_F(TrailsTest, FirstFrameStandsOnRowZeroBehindTheTwoNewDots) {
  AdvanceTrails();
  for (int x = 20; x <= 310; x += 10) EXPECT_EQ(ScreenPixels()[x], kLightGrey) << "x " << x;
  // Where the layers share a pixel (x 30, 60, ..., 300) layer A is drawn later.
  for (int x = 30; x <= 315; x += 15)
    EXPECT_EQ(ScreenPixels()[x], x % 30 == 0 ? kLightGrey : kWhite) << "x " << x;

  ScreenMemory blank{};
  EXPECT_EQ(FirstDifference(WithDots(blank, kLightGrey, kWhite), ScreenPixels()), "");
  EXPECT_EQ(ScreenPixels()[TrailA[0] * 320 + 10], kLightGrey);
  EXPECT_NE(ScreenPixels()[TrailB[0] * 320 + 15], 0);
}

// Frame after frame: every dot moves one place on at its height, the screen shows
// exactly the tables' dots, and the erase leaves the screen black again.
TEST_F(TrailsTest, DotsTravelRightOnePlacePerFrame) {
  const ScreenMemory blank{};
  for (int frame = 1; frame <= 60; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    const auto beforeA = TrailA;
    const auto beforeB = TrailB;
    AdvanceTrails();
    for (int i = 0; i < 30; ++i) {
      ASSERT_EQ(TrailA[i + 1], beforeA[i]) << "place " << i + 1;
      ASSERT_EQ(TrailB[i + 1], beforeB[i]) << "place " << i + 1;
    }
    ASSERT_EQ(FirstDifference(WithDots(blank, kLightGrey, kWhite), ScreenPixels()), "");
    EraseTrails();
    ASSERT_EQ(FirstDifference(blank, ScreenPixels()), "");
    NextFrame();
  }
}

// A dot that fell on something else blackens it: the erase must cut out exactly
// the dots' pixels and keep every other one.
TEST_F(TrailsTest, EraseBlackensExactlyTheDotsPixels) {
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) PlotPixel(x, y, static_cast<Integer>(1 + (x * 7 + y * 3) % 255));
  ScreenMemory expected = ScreenPixels();
  for (int frame = 0; frame < 40; ++frame) {
    AdvanceTrails();
    EraseTrails();
    expected = WithDots(expected, 0, 0);
    ASSERT_EQ(FirstDifference(expected, ScreenPixels()), "") << "frame " << frame;
    NextFrame();
  }
}

TEST_F(TrailsTest, HeightsStayAboveTheScrollerBand) {
  for (int frame = 0; frame < 5000; ++frame) {
    AdvanceTrails();
    ASSERT_TRUE(HeightsInRange()) << "frame " << frame;
    NextFrame();
  }
  // Just before midnight the clock reading is at its largest.
  StartSimulatedClock(86399.9);
  for (int frame = 0; frame < 40; ++frame) {
    AdvanceTrails();
    ASSERT_TRUE(HeightsInRange()) << "frame " << frame << " near midnight";
    NextFrame();
  }
}

// The generator is reseeded from the clock at every call, so while the clock
// shows the same reading every call brings in the same two heights.
TEST_F(TrailsTest, NewHeightsFollowTheClockReading) {
  AdvanceTrails();
  const Integer a = TrailA[0], b = TrailB[0];
  AdvanceTrails();
  EXPECT_EQ(TrailA[0], a);
  EXPECT_EQ(TrailB[0], b);

  ResetTrails();
  StartSimulatedClock(12 * 3600.0);
  AdvanceTrails();
  EXPECT_EQ(TrailA[0], a);
  EXPECT_EQ(TrailB[0], b);
}

}  // namespace

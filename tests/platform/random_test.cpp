// The trails' random numbers: range, spread, and mixing of near-equal seeds.
#include "pc/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "machine/reset.h"
#include "machine/timeline.h"
#include "pc/clock.h"
#include "platform/pc/random_internal.h"

namespace {

TEST(RandomTest, LargestBitsStayBelowOne) {
  EXPECT_EQ(UnitFromBits(0), 0.0f);
  EXPECT_LT(UnitFromBits(~std::uint64_t{0}), 1.0f);
  EXPECT_EQ(UnitFromBits(~std::uint64_t{0}), 1.0f - 1.0f / 16777216.0f);
  // Times 170 and rounded down, as the trails use it: never 170.
  EXPECT_EQ(std::floor(static_cast<double>(UnitFromBits(~std::uint64_t{0})) * 170.0), 169.0);
}

TEST(RandomTest, SameSeedSameSequence) {
  ReseedRandom(43200.05f);
  const float a = NextRandom(), b = NextRandom();
  ReseedRandom(43200.05f);
  EXPECT_EQ(NextRandom(), a);
  EXPECT_EQ(NextRandom(), b);
  EXPECT_NE(a, b);
}

// Chi-square statistic of counts against an even spread.
double ChiSquare(const auto& counts, double expected) {
  double sum = 0;
  for (int n : counts) sum += (n - expected) * (n - expected) / expected;
  return sum;
}

// The trails reseed from the clock every frame and take two heights. Successive
// readings differ in their last bits only; the heights must still spread evenly,
// and a frame's first height must tell nothing about the next frame's.
TEST(RandomTest, HeightsFromSuccessiveClockReadingsSpreadEvenly) {
  constexpr int kFrames = 20000;
  std::array<int, 170> heights{};
  std::array<int, 64> pairs{};  // first heights of adjacent frames, 8x8 classes
  StartSimulatedClock(43200.3);
  int previous = -1;
  for (int frame = 0; frame < kFrames; ++frame) {
    SpendBusTime(0.11);
    ReseedRandom(ReadClock());
    for (int draw = 0; draw < 2; ++draw) {
      const float r = NextRandom();
      ASSERT_GE(r, 0.0f);
      ASSERT_LT(r, 1.0f);
      const int height = static_cast<int>(std::floor(static_cast<double>(r) * 170.0));
      ++heights[height];
      if (draw == 0) {
        const int cls = static_cast<int>(r * 8);
        if (previous >= 0) ++pairs[previous * 8 + cls];
        previous = cls;
      }
    }
  }
  ResetClock();
  // 169 and 63 degrees of freedom: these bounds lie about six deviations out.
  EXPECT_LT(ChiSquare(heights, 2.0 * kFrames / 170), 169 + 6 * std::sqrt(2 * 169.0));
  EXPECT_LT(ChiSquare(pairs, (kFrames - 1) / 64.0), 63 + 6 * std::sqrt(2 * 63.0));
  EXPECT_GT(heights.front(), 0);
  EXPECT_GT(heights.back(), 0);
}

}  // namespace

// The looping VGM's waits. A VGM wait holds at most 65535 samples, so a longer gap
// is written as several waits in a row; and players such as AdPlug's skip a wait
// shorter than 40 samples, so no piece of a split gap may be shorter than that, or
// the file would play that much early from there on.
#include "song/loop_vgm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr double kVgmRate = 44100;
constexpr std::int64_t kLongestWait = 0xFFFF;
constexpr std::int64_t kShortestWait = 40;

// The pieces of each gap between two other commands, in the file's order.
std::vector<std::vector<std::int64_t>> WaitRuns(const std::vector<std::uint8_t>& b) {
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
  };
  std::vector<std::vector<std::int64_t>> runs;
  bool inRun = false;
  for (std::size_t at = 0x34 + u32(0x34); at + 2 < b.size() && b[at] != 0x66; at += 3) {
    if (b[at] == 0x61) {
      if (!inRun) runs.emplace_back();
      runs.back().push_back(b[at + 1] | b[at + 2] << 8);
      inRun = true;
    } else {
      EXPECT_EQ(b[at], 0x5A) << "command at " << at;
      inRun = false;
    }
  }
  return runs;
}

// Three gaps of each length: to the loop's start and to the file's end (both waited
// for exactly) and between two writes of the loop (which may be rounded).
TEST(LoopVgm, LongWaitsSplitIntoFewestPiecesNoneShorterThanTheShortestWait) {
  const std::int64_t lengths[] = {
      kShortestWait,
      1000,
      kLongestWait - 1,
      kLongestWait,
      kLongestWait + 1,
      kLongestWait + 2,
      kLongestWait + 20,
      kLongestWait + kShortestWait - 1,
      kLongestWait + kShortestWait,
      kLongestWait + kShortestWait + 1,
      2 * kLongestWait,
      2 * kLongestWait + 1,
      2 * kLongestWait + kShortestWait - 1,
      2 * kLongestWait + kShortestWait,
      3 * kLongestWait + 17,
  };
  for (const std::int64_t length : lengths) {
    SCOPED_TRACE(length);
    const double gap = length / kVgmRate;
    const TimedWrite writes[] = {{0, 0x01, 0x20}, {gap, 0xB0, 0x00}, {2 * gap, 0xB0, 0x31}};
    const auto file = MakeLoopVgm(writes, 1, gap, 3 * gap, {"waits", "a test", "a test"});
    const auto runs = WaitRuns(file);
    ASSERT_EQ(runs.size(), 3u);
    for (const auto& pieces : runs) {
      std::int64_t sum = 0;
      for (const std::int64_t piece : pieces) {
        EXPECT_GE(piece, kShortestWait);
        sum += piece;
      }
      EXPECT_EQ(sum, length);
      EXPECT_EQ(static_cast<std::int64_t>(pieces.size()),
                (length + kLongestWait - 1) / kLongestWait);
    }
  }
}

}  // namespace

// The row player: what one row sends to the chip, and the clock that paces the rows.
#include <cmath>
#include <set>

#include "machine/timeline.h"
#include "tests/music/music_fixture.h"

namespace {

class RowPlayerTest : public MusicTest {
 protected:
  void Load(const std::vector<std::uint8_t>& pattern) {
    WriteSong(pattern, std::vector<std::uint8_t>(kInstrumentBytes, 0));
    LoadSong(Path("song"));
  }
};

TEST_F(RowPlayerTest, EachCellKindSendsItsWrites) {
  std::vector<std::uint8_t> pattern = EmptyPattern();
  SetCell(pattern, 1, 0, 0xFF, 0x20);  // FFh 20h is a note, not EmptyCell
  SetCell(pattern, 2, 0, 0x00, 0x00);  // key-off, F-number 0
  SetCell(pattern, 3, 0, 0x57, 0x31);  // a note: key off, then on again
  SetCell(pattern, 0, 1, 0x44, 0x12);  // key-off at a pitch
  Load(pattern);
  auto row0 = RecordWrites([] { PlayRow(); });
  EXPECT_EQ(row0, (std::vector<OplWrite>{{0xB1, 0x00, 0},
                                         {0xA1, 0xFF, 0},
                                         {0xB1, 0x20, 0},
                                         {0xB2, 0x00, 0},
                                         {0xA2, 0x00, 0},
                                         {0xB2, 0x00, 0},
                                         {0xB3, 0x00, 0},
                                         {0xA3, 0x57, 0},
                                         {0xB3, 0x31, 0}}));
  auto row1 = RecordWrites([] { PlayRow(); });
  EXPECT_EQ(row1, (std::vector<OplWrite>{{0xB0, 0x00, 0}, {0xA0, 0x44, 0}, {0xB0, 0x12, 0}}));
}

TEST_F(RowPlayerTest, AnEmptyRowWritesNothingYetTakesItsTurn) {
  Load(EmptyPattern());
  PlayRow();
  Real before = LastTickTime;
  auto writes = RecordWrites([] { PlayRow(); });
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(CurrentRow, 2);
  EXPECT_GE(double(LastTickTime), double(before) + double(TickInterval));
}

TEST_F(RowPlayerTest, TheFirstRowIsDueAtOnce) {
  Load(EmptyPattern());
  double before = MachineTime();
  PlayRow();
  EXPECT_LT(MachineTime() - before, 0.01);
  EXPECT_EQ(CurrentRow, 1);
  // Taken after the row, at noon on the simulated clock.
  EXPECT_NEAR(LastTickTime, 43200.0f, 0.06f);
}

TEST_F(RowPlayerTest, Row63IsFollowedByRow0) {
  std::vector<std::uint8_t> pattern = EmptyPattern();
  SetCell(pattern, 0, 0, 0x10, 0x20);
  SetCell(pattern, 0, 63, 0x63, 0x20);
  SetCell(pattern, 0, 64, 0x64, 0x20);  // past the loop: never played
  Load(pattern);
  std::vector<int> played;
  for (int call = 1; call <= 129; ++call) {
    auto writes = RecordWrites([] { PlayRow(); });
    if (!writes.empty()) played.push_back(writes.at(1).value);
  }
  EXPECT_EQ(played, (std::vector<int>{0x10, 0x63, 0x10, 0x63, 0x10}));
  EXPECT_EQ(CurrentRow, 1);
}

// The clock moves in steps of 65536 / 1193182 s, read in hundredths; rows wait for
// 0.1 s after the previous row's reading, so they land two or, where the rounded
// readings fall short, three steps apart, whatever the time of day.
TEST_F(RowPlayerTest, RowsAreTwoOrThreeClockStepsApart) {
  for (double start : {5.0, 12 * 3600.0, 16 * 3600.0 + 1234.5, 86000.0}) {
    SCOPED_TRACE(start);
    ResetPlayer();
    StartSimulatedClock(start);
    Load(EmptyPattern());
    std::set<long> steps;
    double previous = MachineTime();
    for (int row = 0; row < 300; ++row) {
      PlayRow();
      double now = MachineTime();
      if (row > 0) steps.insert(std::lround((now - previous) * kTicksPerSecond));
      previous = now;
    }
    EXPECT_TRUE(steps.count(2)) << "rows should mostly be two steps apart";
    steps.erase(2);
    steps.erase(3);
    EXPECT_TRUE(steps.empty()) << "a row " << *steps.begin() << " steps after the one before";
  }
}

TEST_F(RowPlayerTest, MidnightDoesNotStopTheMusic) {
  StartSimulatedClock(86400.0 - 0.5);
  Load(EmptyPattern());
  double before = MachineTime();
  for (int row = 0; row < 20; ++row) PlayRow();
  EXPECT_EQ(CurrentRow, 20);
  EXPECT_LT(LastTickTime, 2.0f);  // the clock started again from 0
  // Twenty rows are at most about three seconds, not a day.
  EXPECT_LT(MachineTime() - before, 20 * 3 / kTicksPerSecond + 0.01);
}

}  // namespace

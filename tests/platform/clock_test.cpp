// The BIOS clock model and the wait of the row player.
#include "pc/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <set>
#include <vector>

#include "machine/reset.h"
#include "machine/timeline.h"
#include "pc/display.h"
#include "pc/frame_pacing.h"
#include "platform/pc/clock_internal.h"

namespace {

constexpr double kTick = 65536.0 / 1193182.0;  // seconds per timer tick

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetClock(); }
  void TearDown() override { ResetClock(); }
};

// The reading is the time of the latest tick, cut (not rounded) to hundredths.
TEST_F(ClockTest, ReadingIsTheLatestTickInTruncatedHundredths) {
  struct Case {
    double start;
    float reading;
  };
  for (Case c : {Case{0.0, 0.0f}, Case{0.05, 0.0f}, Case{1.5 * kTick, 0.05f},
                 Case{2.5 * kTick, 0.10f}, Case{3.5 * kTick, 0.16f}, Case{4.5 * kTick, 0.21f},
                 Case{3723.5, 3723.44f}, Case{43200.0, 43199.98f}, Case{43200.3, 43200.25f},
                 Case{86399.85, 86399.79f}, Case{86399.95, 0.05f}, Case{86400.0 + 0.06, 0.05f},
                 Case{-0.15, 86399.79f}}) {  // before midnight
    StartSimulatedClock(c.start);
    EXPECT_EQ(ReadClock(), c.reading) << "at " << c.start;
  }
}

TEST_F(ClockTest, ReadingsAreSinglePrecision) {
  StartSimulatedClock(45296.0);  // 12:34:56, where a float cannot hold every hundredth
  const float reading = ReadClock();
  EXPECT_EQ(reading, static_cast<float>(45295.98));
  EXPECT_NE(static_cast<double>(reading), 45295.98);
}

TEST_F(ClockTest, ReadingChangesExactlyAtTheTicks) {
  StartSimulatedClock(0.0);
  SpendBusTime(kTick - 1e-9);
  EXPECT_EQ(ReadClock(), 0.0f);
  SpendBusTime(2e-9);
  EXPECT_EQ(ReadClock(), 0.05f);
  SpendBusTime(-1.0);  // time never runs back
  EXPECT_EQ(ReadClock(), 0.05f);
}

// 1800B0h ticks make the BIOS's day; the count then starts again from midnight.
TEST_F(ClockTest, ReadingFallsBackToZeroAtMidnight) {
  StartSimulatedClock(0x1800B0 * kTick - 1e-6);
  EXPECT_EQ(ReadClock(), 86399.79f);
  SpendBusTime(2e-6);
  EXPECT_EQ(ReadClock(), 0.0f);
}

TEST_F(ClockTest, ReadingsOutsideTheWaitNeverMoveTime) {
  StartSimulatedClock(43200.3);
  for (int i = 0; i < 1000; ++i) ReadClock();
  EXPECT_EQ(MachineTime(), 0.0);
  BeginFrameWait();
  EndFrameWait();
  for (int i = 0; i < 1000; ++i) ReadClock();
  EXPECT_EQ(MachineTime(), 0.0);
}

// The row player's loop: show the frame, poll until 0.1 s have passed since the
// reading taken after the previous row, play, read the clock once more.
struct Row {
  float due;       // the reading that ended the wait
  float after;     // the reading taken after the row's writes
  double dueTime;  // the machine time when the wait ended
  int polls;
  std::vector<float> seen;
};

Row PlayOneRow(float lastTickTime) {
  Row row;
  BeginFrameWait();
  float t = ReadClock();
  row.seen.push_back(t);
  while (static_cast<double>(lastTickTime) + static_cast<double>(0.1f) > t) {
    t = ReadClock();
    row.seen.push_back(t);
  }
  EndFrameWait();
  row.due = t;
  row.polls = static_cast<int>(row.seen.size());
  row.dueTime = MachineTime();
  SpendBusTime(15 * 27e-6);  // the row's register writes
  row.after = ReadClock();
  return row;
}

TEST_F(ClockTest, WaitEndsAtTheFirstReadingThatIsDueAndNeverSpins) {
  StartSimulatedClock(43200.3);
  float last = ReadClock();
  std::set<int> spacings;
  for (int i = 0; i < 300; ++i) {
    const Row row = PlayOneRow(last);
    // Due, and no earlier distinct reading was.
    EXPECT_GE(static_cast<double>(row.due), static_cast<double>(last) + 0.1f);
    for (float seen : row.seen) {
      if (seen != row.due) {
        EXPECT_LT(static_cast<double>(seen), double(last) + 0.1f);
      }
    }
    // At most three polls per tick of waiting: the processor never spins.
    EXPECT_LE(row.polls, 3 * 3 + 1);
    // The wait lands on the tick itself, and the reading after the row is not delayed.
    const double ticks = (43200.3 + row.dueTime) / kTick;
    EXPECT_LT(ticks - std::floor(ticks), 1e-6);
    EXPECT_EQ(row.after, row.due);
    spacings.insert(static_cast<int>(std::lround((row.due - last) / kTick)));
    last = row.after;
  }
  // Rows are two ticks apart, or three when single precision puts the reading two
  // ticks on just below the due time.
  EXPECT_TRUE(spacings.count(2));
  for (int s : spacings) EXPECT_TRUE(s == 2 || s == 3) << s;
}

TEST_F(ClockTest, RowThatIsDueAlreadyDoesNotWait) {
  StartSimulatedClock(43200.3);
  const Row row = PlayOneRow(0.0f);
  EXPECT_EQ(row.polls, 1);
  EXPECT_EQ(MachineTime(), 15 * 27e-6);
}

TEST_F(ClockTest, RealClockFollowsTheLocalTimeOfDay) {
  StartRealClock();
  const float reading = ReadClock();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double expected = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
  const double apart = std::fabs(reading - expected);
  EXPECT_LT(std::min(apart, 86400.0 - apart), 2.0);
  EXPECT_GE(MachineTime(), 0.0);
}

// A live demo that ran its first frames on simulated time goes on in real time from
// the very tick the simulation reached, after any number of ticks and across
// midnight: the time of day and machine time go on, neither jumps back nor ahead.
TEST_F(ClockTest, SimulatedTimeGoesOnInRealTimeWithoutAJump) {
  struct Case {
    double start;
    int ticks;  // ticks the simulation runs through before the switch
  };
  for (Case c : {Case{43200.0, 0}, Case{43200.0, 1}, Case{43200.0, 1146}, Case{86399.5, 20},
                 Case{0.0, 200000}}) {
    SCOPED_TRACE(testing::Message() << "from " << c.start << ", " << c.ticks << " ticks");
    StartSimulatedClock(c.start);
    // As the row player's wait moves it: to the first instant of each next tick.
    for (int k = 0; k < c.ticks; ++k) JumpSimulatedTime(NextTickTime(CurrentTick()));
    const std::int64_t tick = CurrentTick();
    const double before = MachineTime();
    const float reading = ReadClock();
    GoOnInRealTime();
    EXPECT_FALSE(TimelineIsSimulated());
    const double after = MachineTime();
    EXPECT_GE(after, before);
    EXPECT_LT(after, before + 1.0) << "machine time jumped ahead";
    // The next tick is at most one tick's length away, never behind.
    const std::int64_t now = CurrentTick();
    EXPECT_TRUE(now == tick || now == tick + 1) << now - tick << " ticks apart";
    if (now == tick) {
      EXPECT_EQ(ReadClock(), reading);
    }
  }
  // Once real, it stays as it is.
  const double before = MachineTime();
  GoOnInRealTime();
  EXPECT_GE(MachineTime(), before);
  EXPECT_LT(MachineTime(), before + 1.0);
}

}  // namespace

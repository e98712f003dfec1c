// The BIOS clock's ticks on the machine timeline.
//
// The BIOS counts ticks of the timer (1193182 / 65536 Hz) from midnight and starts
// again from 0 after 1800B0h ticks. A reading is the time of the latest tick, cut to
// hundredths. The timeline is simulated (tests, offline renders: it moves only by
// bus time and by the row player's waits) or real (a steady clock from the local
// time of day). ReadClock itself is in frame_pacing.cpp, beside the wait it paces.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "clock_internal.h"
#include "machine/reset.h"
#include "machine/timeline.h"

namespace {

constexpr std::int64_t kTimerHz = 1193182;
constexpr std::int64_t kTimerDivisor = 65536;
constexpr std::int64_t kTicksPerDay = 0x1800B0;
constexpr double kSecondsPerDay = 86400.0;

struct TimelineState {
  bool simulated = true;
  double dayStart = kResetTimeOfDay;  // time of day at machine time 0
  double simulatedTime = 0.0;
  std::chrono::steady_clock::time_point realStart{};
  bool held = false;
  std::chrono::steady_clock::time_point heldSince{};
};

TimelineState Timeline;

// Ticks since midnight of the day the run began (not yet wrapped).
std::int64_t TickAt(double machineTime) {
  return static_cast<std::int64_t>(std::floor((Timeline.dayStart + machineTime) * kTicksPerSecond));
}

}  // namespace

double LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

namespace {

void StartTimeline(bool simulated, double secondsSinceMidnight) {
  double start = std::fmod(secondsSinceMidnight, kSecondsPerDay);
  if (!(start >= 0.0)) start = start < 0.0 ? start + kSecondsPerDay : 0.0;  // negative or NaN
  Timeline = TimelineState{};
  Timeline.simulated = simulated;
  Timeline.dayStart = start;
  Timeline.realStart = std::chrono::steady_clock::now();
}

}  // namespace

std::int64_t CurrentTick() {
  return TickAt(MachineTime());
}

// The first time of day (as a double) that counts as the next tick, less the time
// of day at the start. Near the start the subtraction is exact, so the sum gives
// that time of day back.
double NextTickTime(std::int64_t tick) {
  const auto ticksAt = [](double timeOfDay) {
    return static_cast<std::int64_t>(std::floor(timeOfDay * kTicksPerSecond));
  };
  double timeOfDay = static_cast<double>(tick + 1) * kTimerDivisor / kTimerHz;
  while (ticksAt(timeOfDay) <= tick) timeOfDay = std::nextafter(timeOfDay, HUGE_VAL);
  while (ticksAt(std::nextafter(timeOfDay, -HUGE_VAL)) > tick) {
    timeOfDay = std::nextafter(timeOfDay, -HUGE_VAL);
  }
  double t = timeOfDay - Timeline.dayStart;
  while (TickAt(t) <= tick) t = std::nextafter(t, HUGE_VAL);
  return t;
}

Real ReadingOfTick(std::int64_t tick) {
  const std::int64_t sinceMidnight = tick % kTicksPerDay;
  const std::int64_t hundredths = sinceMidnight * kTimerDivisor * 100 / kTimerHz;
  const std::int64_t h = hundredths / 360000;
  const std::int64_t m = hundredths / 6000 % 60;
  const std::int64_t s = hundredths / 100 % 60;
  const std::int64_t cs = hundredths % 100;
  return static_cast<Real>(static_cast<double>(h * 3600 + m * 60 + s) + cs / 100.0);
}

bool TimelineIsSimulated() {
  return Timeline.simulated;
}

void JumpSimulatedTime(double machineTime) {
  if (Timeline.simulated && Timeline.simulatedTime < machineTime) {
    Timeline.simulatedTime = machineTime;
  }
}

double MachineTime() {
  if (Timeline.simulated) return Timeline.simulatedTime;
  const auto now = Timeline.held ? Timeline.heldSince : std::chrono::steady_clock::now();
  return std::chrono::duration<double>(now - Timeline.realStart).count();
}

void HoldMachineTime() {
  if (Timeline.simulated || Timeline.held) return;
  Timeline.held = true;
  Timeline.heldSince = std::chrono::steady_clock::now();
}

void GoOnWithMachineTime() {
  if (!Timeline.held) return;
  // The time held is taken out of the timeline as if it had never passed.
  Timeline.realStart += std::chrono::steady_clock::now() - Timeline.heldSince;
  Timeline.held = false;
}

void SpendBusTime(double seconds) {
  if (Timeline.simulated && seconds > 0.0) Timeline.simulatedTime += seconds;
}

void StartSimulatedClock(double secondsSinceMidnight) {
  StartTimeline(true, secondsSinceMidnight);
}

void StartRealClock() {
  StartTimeline(false, LocalTimeOfDay());
}

void GoOnInRealTime() {
  if (!Timeline.simulated) return;
  using std::chrono::steady_clock;
  // Rounded up, so that the real timeline starts at the simulated time or a
  // nanosecond after it, never before: a simulated timeline that a wait has moved
  // on to a tick stands on that tick's first instant, and a step back would read
  // the tick before it again.
  const auto elapsed = std::chrono::ceil<steady_clock::duration>(
      std::chrono::duration<double>(Timeline.simulatedTime));
  Timeline.simulated = false;
  Timeline.realStart = steady_clock::now() - elapsed;
}

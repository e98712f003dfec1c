// The BIOS clock and the machine timeline.
//
// The BIOS counts ticks of the timer (1193182 / 65536 Hz) from midnight and starts
// again from 0 after 1800B0h ticks. A reading is the time of the latest tick, cut to
// hundredths. The timeline is simulated (tests, offline renders: it moves only by
// bus time and by waits) or real (a steady clock from the local time of day).
//
// The row player polls the clock until a row is due. After PresentFrame a reading
// that would be the third identical one in a row cannot tell the poller anything new,
// so instead of returning it the clock waits for the next tick: simulated time jumps
// to it, real time sleeps to it. Only that third reading waits, so the reading taken
// right after a row's writes is never delayed; a display operation ends the mode, so
// the trails' reading never waits either.
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/host.h"

namespace {

constexpr std::int64_t kTimerHz = 1193182;
constexpr std::int64_t kTimerDivisor = 65536;
constexpr std::int64_t kTicksPerDay = 0x1800B0;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kDefaultStart = 12 * 3600.0;

struct ClockState {
  bool simulated = true;
  double dayStart = kDefaultStart;  // time of day at machine time 0
  double simulatedTime = 0.0;
  std::chrono::steady_clock::time_point realStart{};
  bool waitArmed = false;
  Real lastReading = 0.0f;
  int sameReadings = 0;  // how many readings in a row equalled lastReading
};

ClockState timeline;

// Ticks since midnight of the day the run began (not yet wrapped).
std::int64_t TickAt(double machineTime) {
  return static_cast<std::int64_t>(std::floor((timeline.dayStart + machineTime) * kTicksPerSecond));
}

// The machine time at which the tick after `tick` happens: the first time of day
// (as a double) that counts as that tick, less the time of day at the start. Near
// the start the subtraction is exact, so the sum gives that time of day back.
double NextTickTime(std::int64_t tick) {
  const auto ticksAt = [](double timeOfDay) {
    return static_cast<std::int64_t>(std::floor(timeOfDay * kTicksPerSecond));
  };
  double timeOfDay = static_cast<double>(tick + 1) * kTimerDivisor / kTimerHz;
  while (ticksAt(timeOfDay) <= tick) timeOfDay = std::nextafter(timeOfDay, HUGE_VAL);
  while (ticksAt(std::nextafter(timeOfDay, -HUGE_VAL)) > tick) {
    timeOfDay = std::nextafter(timeOfDay, -HUGE_VAL);
  }
  double t = timeOfDay - timeline.dayStart;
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

double LocalTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

void StartTimeline(bool simulated, double secondsSinceMidnight) {
  double start = std::fmod(secondsSinceMidnight, kSecondsPerDay);
  if (!(start >= 0.0)) start = start < 0.0 ? start + kSecondsPerDay : 0.0;  // negative or NaN
  timeline = ClockState{};
  timeline.simulated = simulated;
  timeline.dayStart = start;
  timeline.realStart = std::chrono::steady_clock::now();
}

}  // namespace

double MachineTime() {
  if (timeline.simulated) return timeline.simulatedTime;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - timeline.realStart)
      .count();
}

void SpendBusTime(double seconds) {
  if (timeline.simulated && seconds > 0.0) timeline.simulatedTime += seconds;
}

void StartSimulatedClock(double secondsSinceMidnight) {
  StartTimeline(true, secondsSinceMidnight);
}

void StartRealClock() {
  StartTimeline(false, LocalTimeOfDay());
}

void ResetClock() {
  StartTimeline(true, kDefaultStart);
}

void PresentFrame() {
  HostFrameReady();
  timeline.waitArmed = true;
  timeline.sameReadings = 0;
}

void DisarmFrameWait() {
  timeline.waitArmed = false;
}

Real ReadClock() {
  std::int64_t tick = TickAt(MachineTime());
  Real reading = ReadingOfTick(tick);
  if (!timeline.waitArmed) return reading;

  if (timeline.sameReadings > 0 && reading == timeline.lastReading) {
    ++timeline.sameReadings;
  } else {
    timeline.lastReading = reading;
    timeline.sameReadings = 1;
  }
  if (timeline.sameReadings < 3) return reading;

  const double next = NextTickTime(tick);
  if (timeline.simulated) {
    if (timeline.simulatedTime < next) timeline.simulatedTime = next;
  } else {
    while (TickAt(MachineTime()) <= tick) HostSleepUntil(next);
  }
  tick = TickAt(MachineTime());
  reading = ReadingOfTick(tick);
  timeline.lastReading = reading;
  timeline.sameReadings = 1;
  return reading;
}

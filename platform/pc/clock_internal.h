// Inside the BIOS clock: its ticks on the machine timeline, as the frame pacing
// needs them.
#pragma once
#include <cstdint>

#include "pc/types.h"

// The time of day of a clock after a reset: noon, far from the midnight wrap.
constexpr double kResetTimeOfDay = 12 * 3600.0;

// The tick the BIOS has counted at the present machine time (ticks since midnight of
// the day the run began, not yet wrapped at the end of a day).
std::int64_t CurrentTick();
// The reading ReadClock gives during the tick.
Real ReadingOfTick(std::int64_t tick);
// The machine time at which the tick after `tick` begins.
double NextTickTime(std::int64_t tick);

// Whether the timeline is simulated, and moving a simulated timeline on to a time.
bool TimelineIsSimulated();
void JumpSimulatedTime(double machineTime);

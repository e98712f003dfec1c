// The BIOS time-of-day clock, and the machine timeline it is read from.
//
// The clock ticks 1193182/65536 times a second counted from midnight; a reading is
// the time of the latest tick as hours, minutes, seconds and hundredths (truncated),
// returned as h*3600 + m*60 + s + hundredths/100 in single precision.
//
// The machine timeline is real time in a live run and simulated time otherwise
// (tests, offline renders). A program polling the clock while the row player waits
// does not spin: the platform presents the screen and sleeps (or, simulated, jumps)
// to the next tick.
#pragma once
#include "platform/types.h"

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

Real ReadClock();

// Seconds since the run began on the machine timeline.
double MachineTime();
// Time taken by a bus access; advances the simulated timeline (real time passes by itself).
void SpendBusTime(double seconds);

// Simulated clock: the time of day at which the run starts (seconds since midnight).
void StartSimulatedClock(double secondsSinceMidnight);
// Live clock: real time, starting from the local time of day.
void StartRealClock();

// The row player's wait begins (called by the row player before it polls the clock).
// Shows the frame as it stands: presents it in a window, or writes it in an offline
// render; from here on a repeated reading of the clock sleeps until the next tick.
void PresentFrame();
// Any display operation ends that wait mode: only the row player's own polling is paced.
void DisarmFrameWait();

// Back to the state at program start: simulated, 12:00:00, machine time 0 (tests).
void ResetClock();

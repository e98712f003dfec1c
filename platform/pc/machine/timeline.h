// The machine timeline that the BIOS clock, the bus and the FM chip share.
//
// It is real time in a live run (a steady clock started from the local time of
// day) and simulated time otherwise (tests, offline renders): simulated time moves
// only by the time bus accesses take and by the row player's waits.
#pragma once

// BIOS timer ticks per second: the 1193182 Hz timer divided by 65536.
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// Seconds since the run began on the machine timeline.
double MachineTime();
// Time taken by a bus access; advances a simulated timeline (real time passes by itself).
void SpendBusTime(double seconds);

// Simulated clock: the time of day at which the run starts (seconds since midnight).
void StartSimulatedClock(double secondsSinceMidnight);
// Live clock: real time, starting from the local time of day.
void StartRealClock();
// The local time of day now, in seconds since midnight.
double LocalTimeOfDay();
// A simulated timeline turns real from here on: machine time and the time of day go
// on from where the simulation left them, so the clock the demo reads, the bus and
// the chip see no jump (a live demo that has run its first frames on simulated
// time). A real timeline stays as it is.
void GoOnInRealTime();

// A real timeline stands still from HoldMachineTime until GoOnWithMachineTime (a
// paused machine): the clock, the bus and the chip see no time pass in between,
// so the demo goes on as if the pause had never been. A simulated timeline stands
// still anyway.
void HoldMachineTime();
void GoOnWithMachineTime();

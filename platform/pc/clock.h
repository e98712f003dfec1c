// The BIOS time-of-day clock.
//
// The clock ticks 1193182/65536 times a second counted from midnight; a reading is
// the time of the latest tick as hours, minutes, seconds and hundredths (truncated),
// returned as h*3600 + m*60 + s + hundredths/100 in single precision. It falls back
// to 0 at midnight.
#pragma once
#include "pc/types.h"

Real ReadClock();

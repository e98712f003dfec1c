// The row player: waits for the row's time, plays it; its wait paces every frame.
#pragma once
#include "pc/types.h"

// The least time from one row to the next, in seconds.
constexpr Real TickInterval = 0.1f;

// The clock reading taken just after the previous row's writes; 0 at program start,
// so the first row is due at once.
extern Real LastTickTime;

// Shows the frame, waits until TickInterval has passed since LastTickTime (the wait
// that paces every frame: pc/frame_pacing.h), then sends
// row CurrentRow of channels 0 to 4 and moves on (after row SongLength - 1, to row 0).
// A clock reading below LastTickTime (the clock went back to 0 at midnight) makes
// the row due at once rather than a day later.
void PlayRow();
void ResetPlayer();  // tests

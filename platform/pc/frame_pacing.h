// The row player's wait, which paces every frame. Between BeginFrameWait and
// EndFrameWait the program does nothing but poll ReadClock, so the platform may let
// time pass instead of spinning: see frame_pacing.cpp.
#pragma once

// The frame is complete: the host shows it (or writes it), and the wait begins.
void BeginFrameWait();
// The row is due; the frame goes on.
void EndFrameWait();

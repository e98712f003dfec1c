// The live demo started at a later frame (--start-at).
#pragma once
#include "machine/host.h"

// Runs the frames before `frame` as an offline render runs them: on simulated time
// from the time of day `timeOfDay`, with no window, no sound and no keys, and the
// chip's registers written as ever, so the notes sounding at `frame` are there to
// be heard. At `frame` the machine is handed to the row `then` (the live row): its
// display opens, the timeline goes on in real time from the moment the frames
// before reached, and `then` presents the frame. So the first frame shown is the
// one a render started at the same time of day writes, and the music goes on from
// its row.
void StartAtFrame(long frame, double timeOfDay, const HostOperations& then);

// Frame pacing: the one place that decides how fast the frames come.
//
// The demo has no timer. Once per frame the row player waits until 0.1 s have
// passed since its previous row, polling ReadClock without pause, and that wait
// paces everything: the BIOS clock moves in ticks of 54.9 ms, so a row is due two
// ticks after the one before (about 0.11 s, 9.1 frames a second), or three when
// single precision puts the reading two ticks on just below the sum. When the rest
// of a frame takes longer, the wait ends at once and nothing catches up later.
//
// The row player brackets its wait with BeginFrameWait and EndFrameWait:
//   - BeginFrameWait: the frame is complete, so the host presents it (a window shows
//     it; an offline render writes it, counts it, and may end the run there). A
//     paused machine stops right there, with the frame on the screen: the host holds
//     it, with the timeline standing still, until the viewer goes on, so the wait
//     that follows is as long as it would have been and no row comes early or late.
//   - During the wait, a reading that repeats the one before it cannot tell the
//     poller anything new. Instead of returning it at once, the clock lets time pass
//     to the next tick: a simulated timeline jumps there, a real one sleeps there
//     (the host keeps its window alive meanwhile). So the wait never spins a
//     processor, and an offline render spends no time in it at all. The readings
//     the poller sees, and the tick at which the wait ends, are the same either way.
//   - Outside the wait (the trails' reseed, the reading after a row's writes) every
//     reading returns at once.
#include "pc/frame_pacing.h"

#include <cstdint>

#include "clock_internal.h"
#include "machine/host.h"
#include "machine/reset.h"
#include "machine/timeline.h"
#include "pc/clock.h"

namespace {

struct FrameWaitState {
  bool waiting = false;
  bool polled = false;  // a reading has been taken since the wait began
  Real lastReading = 0.0f;
};

FrameWaitState FrameWait;

// Lets the machine timeline run on to the tick after `tick`.
void PassTimeToNextTick(std::int64_t tick) {
  const double next = NextTickTime(tick);
  if (TimelineIsSimulated()) {
    JumpSimulatedTime(next);
    return;
  }
  while (CurrentTick() <= tick) Host().sleepUntil(next);
}

}  // namespace

void BeginFrameWait() {
  Host().presentFrame();
  Host().holdFrame();
  FrameWait = FrameWaitState{};
  FrameWait.waiting = true;
}

void EndFrameWait() {
  FrameWait = FrameWaitState{};
}

Real ReadClock() {
  std::int64_t tick = CurrentTick();
  if (!FrameWait.waiting) return ReadingOfTick(tick);
  if (FrameWait.polled && ReadingOfTick(tick) == FrameWait.lastReading) {
    PassTimeToNextTick(tick);
    tick = CurrentTick();
  }
  FrameWait.polled = true;
  FrameWait.lastReading = ReadingOfTick(tick);
  return FrameWait.lastReading;
}

void ResetClock() {
  StartSimulatedClock(kResetTimeOfDay);
  FrameWait = FrameWaitState{};
}

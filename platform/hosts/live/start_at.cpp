// The frames before the first one shown. They run with a row of their own in the
// host table: the live row with the window, its keys and its pause taken out, the
// signals kept, so that Ctrl+C still ends a long run of them (and the fatal report
// and the end are the live row's). Nothing is drawn, heard or read meanwhile: the
// display opens with the first frame shown, and the live sound with it, from the
// chip as the frames before left it. The demo's clock then runs ahead of the local
// time of day by the frames skipped, as if the demo had been started that much
// earlier.
#include "hosts/signals_internal.h"
#include "machine/timeline.h"
#include "pc/fatal.h"
#include "start_at_internal.h"

namespace {

struct StartState {
  long frame = 1;       // the first frame shown
  long presented = 0;   // frames complete so far
  HostOperations then;  // the row that shows it and what follows
};

StartState Start;

bool OpenDisplayAtTheFirstFrameShown() {
  return true;
}

void Unseen() {
  EndProgramOnSignal();
}

// The frame is complete. Before the first shown, nothing more; at it, the row
// that shows it takes over: its display opens (as SetGraphicsMode would have
// opened it, and failing the same way), then time turns real, so the window's
// opening is not taken out of the frame's wait.
void PresentFrame() {
  EndProgramOnSignal();
  if (++Start.presented < Start.frame) return;
  UseHost(Start.then);
  if (!Host().openDisplay()) FatalError("Illegal function call", FaultAddress::kGraphicsMode);
  GoOnInRealTime();
  Host().presentFrame();
}

}  // namespace

void StartAtFrame(long frame, double timeOfDay, const HostOperations& then) {
  Start = StartState{frame, 0, then};
  HostOperations unseen = then;
  unseen.openDisplay = OpenDisplayAtTheFirstFrameShown;
  unseen.showScreen = Unseen;
  unseen.presentFrame = PresentFrame;
  unseen.holdFrame = Unseen;
  unseen.pumpEvents = Unseen;
  UseHost(unseen);
  StartSimulatedClock(timeOfDay);
}

#include "driver/demo.h"

#include "driver/texts.h"
#include "effects/scroller.h"
#include "effects/trails.h"
#include "logo/logo.h"
#include "music/opl.h"
#include "music/player.h"
#include "music/song.h"
#include "pc/display.h"
#include "pc/ioports.h"

namespace {

// Color registers 1 to 4: four greens from dark to light, the scroller's shades.
void SetScrollerShades() {
  WriteDacColor(kDacWriteIndexPort, 1);
  for (Integer k = 0; k <= 12; k += 4) {
    WriteDacColor(kDacDataPort, k);
    WriteDacColor(kDacDataPort, static_cast<Integer>(k + 25));
    WriteDacColor(kDacDataPort, k);
  }
}

// Everything of a frame after the pose: the moving elements are drawn before the
// row player's wait, so they stand on screen during it, and erased at the end.
void RunFrame() {
  AdvanceTrails();
  DrawEdges(10);
  PlayRow();
  SetTextColor(14);
  SetCursor(2, 1);
  PrintLine(Caption);
  ScrollStep();
  ScrollStep();
  ScrollStep();
  EraseTrails();
  DrawEdges(0);
}

}  // namespace

void RunDemo() {
  SetGraphicsMode();
  DecodeModel();
  SetScrollerShades();
  ResetOpl();
  LoadSong("breath");
  AngleB = -0.05f;
  AngleC = -0.05f;
  ScrollPos = 1;
  ScrollColumn = -1;
  ShadeStep = 1;
  ScrollText = Message1;
  // One pose before Phase 1: tilted by 0.05 radian about x, straight on otherwise.
  RotateModel(VertexCount - 1);
  ProjectModel(VertexCount - 1);

  // Phase 1: the still logo while message 1 runs once. The test sits at the end of
  // the frame, when the last character has just become current and is never drawn.
  for (;;) {
    RunFrame();
    if (ScrollText.size() == static_cast<std::size_t>(ScrollPos)) break;
  }

  ScrollPos = 1;
  ScrollText.clear();
  for (std::string_view piece : Message2Pieces) ScrollText += piece;

  // Phase 2: the logo tumbles and message 2 wraps inside the scroller for ever.
  for (;;) {
    RotateModel(VertexCount - 1);
    ProjectModel(VertexCount - 1);
    RunFrame();
  }
}

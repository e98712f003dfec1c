// The logo on screen: every edge as one line in one color. Drawing the same lines
// again in color 0 erases them exactly, since each line always starts at its
// EdgeFrom end.
#include "logo/logo.h"
#include "pc/display.h"

void DrawEdges(Integer color) {
  for (int i = 0; i < EdgeCount; ++i) {
    const int from = EdgeFrom[i];
    const int to = EdgeTo[i];
    DrawLine(ScreenX[from], ScreenY[from], ScreenX[to], ScreenY[to], color);
  }
}

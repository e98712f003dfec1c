// The logo on screen: every edge as one line in one colour. Drawing the same lines
// again in colour 0 erases them exactly, since each line always starts at its
// EdgeFrom end.
#include "logo/logo.h"
#include "platform/display.h"

void DrawEdges(Integer colour) {
  for (int i = 0; i < EdgeCount; ++i) {
    const int from = EdgeFrom[i];
    const int to = EdgeTo[i];
    DrawLine(ScreenX[from], ScreenY[from], ScreenX[to], ScreenY[to], colour);
  }
}

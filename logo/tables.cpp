// The logo's state: the decoded model, the turned and projected vertices, the three
// angles and their integer sines and cosines. All of it zero until start-up.
#include "logo/logo.h"

std::array<Integer, VertexCount> ModelX, ModelY, ModelZ;
std::array<Integer, EdgeCount> EdgeFrom, EdgeTo;
std::array<Integer, VertexCount> RotX, RotY, RotZ, ScreenX, ScreenY;
Real AngleA, AngleB, AngleC;
Integer SinA, CosA, SinB, CosB, SinC, CosC;

void ResetLogo() {
  for (auto* table : {&ModelX, &ModelY, &ModelZ, &RotX, &RotY, &RotZ, &ScreenX, &ScreenY})
    table->fill(0);
  EdgeFrom.fill(0);
  EdgeTo.fill(0);
  AngleA = AngleB = AngleC = 0.0f;
  SinA = CosA = SinB = CosB = SinC = CosC = 0;
}

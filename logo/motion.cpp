// The pose: three angles advanced by a fixed step, the model turned about x, then
// y, then z in integer fixed point (sines and cosines times 200), and a perspective
// that scales each turned point by 800 / (800 - z) about the screen position of the
// model's origin.
#include <algorithm>
#include <cmath>

#include "logo/logo.h"

namespace {

// A sine or cosine of a single-precision angle, taken in double, times 200, to the
// nearest integer with ties to even (the default rounding mode).
Integer Scaled(double value) {
  return static_cast<Integer>(std::nearbyint(value * static_cast<double>(TrigScale)));
}

// The slots a call covers: 0 to last, never past the tables.
int LastSlot(Integer last) {
  return std::min<int>(last, VertexCount - 1);
}

}  // namespace

void RotateModel(Integer last) {
  AngleA = AngleA + AngleStep;
  AngleB = AngleB + AngleStep;
  AngleC = AngleC + AngleStep;
  SinA = Scaled(std::sin(static_cast<double>(AngleA)));
  CosA = Scaled(std::cos(static_cast<double>(AngleA)));
  SinB = Scaled(std::sin(static_cast<double>(AngleB)));
  CosB = Scaled(std::cos(static_cast<double>(AngleB)));
  SinC = Scaled(std::sin(static_cast<double>(AngleC)));
  CosC = Scaled(std::cos(static_cast<double>(AngleC)));

  // Every pose starts again from the model, so truncations never accumulate. Each
  // new coordinate adds its two products first and divides once; C++ division
  // truncates toward zero, as the fixed point needs (-2050 / 200 = -10).
  const int end = LastSlot(last);
  for (int i = 0; i <= end; ++i) {
    const int x = ModelX[i];
    const int y = ModelY[i];
    const int z = ModelZ[i];
    const int y1 = (y * CosA - SinA * z) / kTrigDivisor;
    const int z1 = (CosA * z + SinA * y) / kTrigDivisor;
    const int x1 = (x * CosB - SinB * z1) / kTrigDivisor;
    const int z2 = (CosB * z1 + SinB * x) / kTrigDivisor;
    const int x2 = (x1 * CosC - SinC * y1) / kTrigDivisor;
    const int y2 = (CosC * y1 + SinC * x1) / kTrigDivisor;
    RotX[i] = static_cast<Integer>(x2);
    RotY[i] = static_cast<Integer>(y2);
    RotZ[i] = static_cast<Integer>(z2);
  }
}

void ProjectModel(Integer last) {
  // X * 800 / (800 - Z) written as X + X * Z / (800 - Z): only the small correction
  // is truncated, so a point at z = 0 stays exactly where it is.
  const int end = LastSlot(last);
  for (int i = 0; i <= end; ++i) {
    const int x = RotX[i];
    const int y = RotY[i];
    const int z = RotZ[i];
    const int d = ViewDistance - z;
    ScreenX[i] = static_cast<Integer>(x + x * z / d + CentreX);
    ScreenY[i] = static_cast<Integer>(y + y * z / d + CentreY);
  }
}

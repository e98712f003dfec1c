// The per-frame cost of the logo: one pose (rotation and projection of every slot),
// and a whole frame's share (the pose, the logo drawn, then erased).
#include <benchmark/benchmark.h>

#include "logo/logo.h"
#include "machine/reset.h"
#include "machine/screen.h"
#include "pc/display.h"

namespace {

void StartUp() {
  ResetDisplay();
  SetGraphicsMode();
  ResetLogo();
  DecodeModel();
  AngleB = -0.05f;
  AngleC = -0.05f;
}

void LogoPose(benchmark::State& state) {
  StartUp();
  for (auto _ : state) {
    RotateModel(VertexCount - 1);
    ProjectModel(VertexCount - 1);
  }
  benchmark::DoNotOptimize(ScreenX.data());
  benchmark::DoNotOptimize(ScreenY.data());
}
BENCHMARK(LogoPose);

void LogoFrame(benchmark::State& state) {
  StartUp();
  for (auto _ : state) {
    RotateModel(VertexCount - 1);
    ProjectModel(VertexCount - 1);
    DrawEdges(10);
    DrawEdges(0);
  }
  benchmark::DoNotOptimize(ScreenPixels().data());
}
BENCHMARK(LogoFrame);

}  // namespace

// Turning, projecting and drawing the logo: the poses of both phases, the integer
// arithmetic's truncation, the stall of the angles, the screen area every pose
// keeps to, and lines that erase exactly what they drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "logo/logo.h"
#include "machine/reset.h"
#include "machine/screen.h"
#include "pc/display.h"
#include "warnings/gcc_false_positive.h"

// Counts every allocation of the program, so a test can see that a frame makes none.
namespace {
std::atomic<long> allocations{0};
}
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// GCC 12 at -Os sees this delete inlined after a new and calls the pair mismatched,
// not knowing that the new above is malloc underneath.
GALVORINE_GCC_IGNORE_BEGIN("-Wmismatched-new-delete")
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
GALVORINE_GCC_IGNORE_END

namespace {

constexpr int kLast = VertexCount - 1;

// Start-up as the driver does it: the model, the start angles and the still pose,
// turned and projected up to slot last.
void StartUp(Integer last = kLast) {
  ResetLogo();
  DecodeModel();
  AngleB = -0.05f;
  AngleC = -0.05f;
  RotateModel(last);
  ProjectModel(last);
}

void NextPose() {
  RotateModel(kLast);
  ProjectModel(kLast);
}

int SlotOf(int x, int y, int z) {
  for (int i = 0; i < VertexCount; ++i)
    if (ModelX[i] == x && ModelY[i] == y && ModelZ[i] == z) return i;
  ADD_FAILURE() << "no vertex " << x << "," << y << "," << z;
  return 0;
}

struct Extent {
  int left = 1 << 20, right = -(1 << 20), top = 1 << 20, bottom = -(1 << 20);
};

// Where the drawn vertices (every slot but the spare) lie on screen.
Extent DrawnExtent() {
  Extent e;
  for (int i = 0; i < VertexCount - 1; ++i) {
    e.left = std::min<int>(e.left, ScreenX[i]);
    e.right = std::max<int>(e.right, ScreenX[i]);
    e.top = std::min<int>(e.top, ScreenY[i]);
    e.bottom = std::max<int>(e.bottom, ScreenY[i]);
  }
  return e;
}

TEST(PoseTest, StillPoseIsTiltedAboutXOnly) {
  StartUp();
  EXPECT_EQ(AngleA, 0.05f);
  EXPECT_EQ(AngleB, 0.0f);
  EXPECT_EQ(AngleC, 0.0f);
  EXPECT_EQ((std::array{SinA, CosA, SinB, CosB, SinC, CosC}),
            (std::array<Integer, 6>{10, 200, 0, 200, 0, 200}));

  struct Case {
    int x, y, z, rotX, rotY, rotZ, screenX, screenY;
  };
  // The first truncates (-2000 - 50) / 200 toward zero, to -10 and not -11.
  const Case cases[] = {
      {-110, -10, 5, -110, -10, 4, 50, 70},
      {100, 10, 5, 100, 9, 5, 260, 89},
      {0, -1, 1, 0, -1, 0, 160, 79},  // the spare
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    const int i = SlotOf(c.x, c.y, c.z);
    EXPECT_EQ((std::array{RotX[i], RotY[i], RotZ[i]}),
              (std::array<Integer, 3>{static_cast<Integer>(c.rotX), static_cast<Integer>(c.rotY),
                                      static_cast<Integer>(c.rotZ)}));
    EXPECT_EQ(ScreenX[i], c.screenX);
    EXPECT_EQ(ScreenY[i], c.screenY);
  }
  EXPECT_EQ(SlotOf(0, -1, 1), VertexCount - 1);

  const Extent e = DrawnExtent();
  EXPECT_EQ(e.left, 50);
  EXPECT_EQ(e.right, 260);
  EXPECT_GE(e.top, 70);
  EXPECT_LE(e.bottom, 90);
}

TEST(PoseTest, FirstTumblingPose) {
  StartUp();
  NextPose();
  EXPECT_EQ(AngleA, 0.1f);
  EXPECT_EQ(AngleB, 0.05f);
  EXPECT_EQ(AngleC, 0.05f);
  EXPECT_EQ((std::array{SinA, CosA, SinB, CosB, SinC, CosC}),
            (std::array<Integer, 6>{20, 199, 10, 200, 10, 200}));
}

// Only the quotient of the perspective is truncated, toward zero.
TEST(PoseTest, ProjectionTruncatesOnlyTheCorrection) {
  struct Case {
    int rotX, rotY, rotZ, screenX, screenY;
  };
  const Case cases[] = {
      {-10, 0, -69, 150, 80},  // -10 + 690 / 869; -8000 / 869 as a whole would give 151
      {10, -10, -69, 170, 70},
      {0, 0, 0, 160, 80},
      {-111, 111, 111, 32, 208},  // the largest turned point: -111 - 12321 / 689
  };
  ResetLogo();
  for (int k = 0; k < 4; ++k) {
    RotX[k] = static_cast<Integer>(cases[k].rotX);
    RotY[k] = static_cast<Integer>(cases[k].rotY);
    RotZ[k] = static_cast<Integer>(cases[k].rotZ);
  }
  ProjectModel(3);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ScreenX[k], cases[k].screenX);
    EXPECT_EQ(ScreenY[k], cases[k].screenY);
  }
  EXPECT_EQ(ScreenX[4], 0) << "a slot past last was projected";
}

// A last beyond the tables covers the tables and no more.
TEST(PoseTest, LastSlotIsBoundedByTheTables) {
  StartUp();
  const auto before = ScreenX;
  StartUp(1000);
  EXPECT_EQ(ScreenX, before);
}

// Single precision coarsens the step as the angles grow: from 2^20 radians on, the
// step is less than half the spacing of the values and the logo stands still.
TEST(PoseTest, AnglesStallWhereTheStepNoLongerCounts) {
  struct Case {
    Real start;
    bool moves;
  };
  const Case cases[] = {{524288.0f, true}, {1048576.0f, false}, {3.0e7f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    StartUp();
    AngleA = AngleB = AngleC = c.start;
    NextPose();
    const auto screenX = ScreenX;
    const auto screenY = ScreenY;
    EXPECT_EQ(AngleA != c.start, c.moves);
    EXPECT_EQ(AngleB != c.start, c.moves);
    NextPose();
    if (!c.moves) {
      EXPECT_EQ(AngleA, c.start);
      EXPECT_EQ(ScreenX, screenX);
      EXPECT_EQ(ScreenY, screenY);
    }
  }
}

// Every pose of a long run stays in the logo's area, x 49 to 261 and y 10 to 149:
// the corners of the G and the E reach its edges (the G's lower left at y 149 in
// the 108th frame of the tumble). That keeps it clear of the sampling cell (x 0 to
// 7, y 0 to 7) and of the scroller's band (y 175 to 190). A run of all the frames,
// up to where the angles stall past 2^20, reaches exactly this area.
TEST(PoseTest, HundredsOfThousandsOfPosesStayInTheLogoArea) {
  StartUp();
  Extent all;
  for (int frame = 0; frame < 200000; ++frame) {
    NextPose();
    const Extent e = DrawnExtent();
    all.left = std::min(all.left, e.left);
    all.right = std::max(all.right, e.right);
    all.top = std::min(all.top, e.top);
    all.bottom = std::max(all.bottom, e.bottom);
  }
  EXPECT_GE(all.left, 49);
  EXPECT_LE(all.right, 261);
  EXPECT_GE(all.top, 10);
  EXPECT_LE(all.bottom, 149);
}

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplay();
    SetGraphicsMode();
    StartUp();
  }
};

int Pixel(int x, int y) {
  return ScreenPixels()[y * kScreenWidth + x];
}

// Drawn in 10 and then in 0, the logo leaves black exactly where its lines ran and
// the rest of the screen as it was, in the still pose and in tumbling ones.
TEST_F(DrawTest, DrawingAgainInColorZeroErasesExactly) {
  // A background in which neighbours differ and no pixel is 0 or 10.
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      PlotPixel(static_cast<Integer>(x), static_cast<Integer>(y),
                static_cast<Integer>((x * 7 + y * 13) % 240 + 11));
  for (int frame = 0; frame <= 120; ++frame) {
    if (frame > 0) NextPose();
    if (frame % 40 != 0) continue;
    SCOPED_TRACE(frame);
    const ScreenMemory background = ScreenPixels();
    DrawEdges(10);
    const ScreenMemory drawn = ScreenPixels();
    DrawEdges(0);
    int lit = 0;
    for (int p = 0; p < kScreenWidth * kScreenHeight; ++p) {
      const bool onLogo = drawn[p] == 10;
      lit += onLogo;
      ASSERT_TRUE(onLogo || drawn[p] == background[p]) << "pixel " << p;
      ASSERT_EQ(ScreenPixels()[p], onLogo ? 0 : background[p]) << "pixel " << p;
    }
    EXPECT_GT(lit, 300);
  }
}

TEST_F(DrawTest, StillLogoReachesItsCorners) {
  DrawEdges(10);
  EXPECT_EQ(Pixel(50, 70), 10);
  EXPECT_EQ(Pixel(260, 89), 10);
  DrawEdges(0);
  EXPECT_TRUE(std::all_of(ScreenPixels().begin(), ScreenPixels().end(),
                          [](std::uint8_t p) { return p == 0; }));
}

TEST_F(DrawTest, AFrameAllocatesNothing) {
  const long before = allocations;
  NextPose();
  DrawEdges(10);
  DrawEdges(0);
  EXPECT_EQ(allocations - before, 0);
}

}  // namespace

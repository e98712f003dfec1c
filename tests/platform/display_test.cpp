// Pixels, lines, boxes, block copies and the color registers of the graphics screen.
#include "pc/display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "machine/reset.h"
#include "machine/screen.h"
#include "pc/ioports.h"

namespace {

// Reads screen memory directly, row by row from the top left, so (2, 175) is entry 175 * 320 + 2 =
// 56002. Unlike ReadPixel it has no answer for points off the screen; callers must keep x and y in
// range.
int Pixel(int x, int y) {
  return ScreenPixels()[y * kScreenWidth + x];
}

// Counting over the whole screen lets a test show that nothing was drawn: on a blank screen the
// count for color 0 must still be width times height.
int PixelsOfColor(int color) {
  int count = 0;
  for (std::uint8_t p : ScreenPixels()) count += p == color;
  return count;
}

// A register takes three consecutive bytes in the order red, green, blue, so index must lie in 0
// to 255.
std::array<int, 3> Register(int index) {
  const auto& p = PaletteRegisters();
  return {p[index * 3], p[index * 3 + 1], p[index * 3 + 2]};
}

// A background in which every pixel differs from its neighbours, so that any pixel
// touched by mistake shows.
void FillPattern() {
  // The formula yields 1 to 251, which leaves 0 free to mark erased pixels and 255 free as a line
  // color that the background never holds.
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) PlotPixel(x, y, (x * 7 + y * 13) % 251 + 1);
}

class DisplayTest : public ::testing::Test {
 protected:
  // The tests count pixels and look for non-zero ones, so they rely on starting with a screen full
  // of color 0 and the default palette.
  void SetUp() override {
    ResetClock();
    ResetDisplay();
    SetGraphicsMode();
  }
};

TEST_F(DisplayTest, PixelsOffTheScreenAreSkippedAndReadAsMinusOne) {
  struct Point {
    int x, y;
  };
  // Several points would hit a real pixel if the offset were computed without a range check: (330,
  // 5) gives 5 * 320 + 330 = 1930, which is (10, 6). The extremes of 16 bits are included as well.
  for (Point p : {Point{-1, 0}, Point{0, -1}, Point{320, 0}, Point{330, 5}, Point{0, 200},
                  Point{-32768, -32768}, Point{32767, 32767}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    PlotPixel(p.x, p.y, 9);
    EXPECT_EQ(ReadPixel(p.x, p.y), -1);
    // Catches a write that wrapped round to some other place on the screen, which reading back the
    // same point could not show.
    EXPECT_EQ(PixelsOfColor(0), kScreenWidth * kScreenHeight);
  }
  PlotPixel(0, 0, 300);  // only the low byte reaches video memory
  // The highest color in the last pixel: it must read back as 255 and not be confused with the -1
  // for points off the screen.
  PlotPixel(319, 199, 255);
  EXPECT_EQ(ReadPixel(0, 0), 300 - 256);
  EXPECT_EQ(ReadPixel(319, 199), 255);
}

struct LineCase {
  int x1, y1, x2, y2;
};

// For each step of the longer axis the ideal line has a position on the shorter
// axis; the line must put exactly one pixel there, at most half a pixel off, on
// every step whose pixel lies on the screen, and nothing anywhere else.
void ExpectLineShape(const LineCase& c) {
  // The axis with the larger distance is stepped along: (10, 190) to (30, 5) covers 20 columns but
  // 185 rows, so y is the major axis. At equal distances either choice would describe the same
  // line.
  const bool xMajor = std::abs(c.x2 - c.x1) >= std::abs(c.y2 - c.y1);
  const int majorLimit = xMajor ? kScreenWidth : kScreenHeight;
  const int minorLimit = xMajor ? kScreenHeight : kScreenWidth;
  const double a1 = xMajor ? c.x1 : c.y1, a2 = xMajor ? c.x2 : c.y2;
  const double b1 = xMajor ? c.y1 : c.x1, b2 = xMajor ? c.y2 : c.x2;
  int drawn = 0;
  for (int major = 0; major < majorLimit; ++major) {
    std::vector<int> hits;
    for (int minor = 0; minor < minorLimit; ++minor) {
      // Any non-zero pixel counts as part of the line, so the caller must start from a blank
      // screen and draw in a color other than 0.
      if (xMajor ? Pixel(major, minor) : Pixel(minor, major)) hits.push_back(minor);
    }
    drawn += static_cast<int>(hits.size());
    const bool inSpan = major >= std::min(a1, a2) && major <= std::max(a1, a2);
    if (!inSpan) {
      EXPECT_TRUE(hits.empty()) << "outside the line at " << major;
      continue;
    }
    // Equal major ends mean a single point, because the minor distance is never the larger one;
    // the test avoids 0 / 0. For (50, 60) to (58, 64), step 51 gives 60 + 1 * 4 / 8 = 60.5, so row
    // 60 or 61 passes. Doubles also keep the product from overflowing at 16-bit extremes.
    const double ideal = a1 == a2 ? b1 : b1 + (major - a1) * (b2 - b1) / (a2 - a1);
    // For (0, 0) to (319, 199) this skips both corner steps; the caller's check of the two ends
    // covers those.
    if (ideal < 0.5 || ideal > minorLimit - 1.5) continue;  // its pixel may be off the screen
    // Must stop here on a mismatch, since the next check reads hits[0]. ASSERT leaves only this
    // function, and the caller goes on with its next case.
    ASSERT_EQ(hits.size(), 1u) << "step " << major;
    EXPECT_LE(std::abs(hits[0] - ideal), 0.5) << "step " << major;
  }
  // Bounds the total including the skipped steps near the edges: (50, 60) to (58, 64) may have at
  // most 8 + 1 = 9 pixels. Clipped lines have fewer, hence no equality.
  EXPECT_LE(drawn, std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1);
}

TEST_F(DisplayTest, LinesHaveOnePixelPerStepBothEndsIncludedAndAreClipped) {
  for (LineCase c :
       {LineCase{0, 0, 319, 199}, LineCase{319, 199, 0, 0}, LineCase{10, 190, 30, 5},
        LineCase{30, 5, 10, 190}, LineCase{5, 50, 300, 50}, LineCase{160, 0, 160, 199},
        LineCase{100, 100, 100, 100}, LineCase{50, 60, 58, 64}, LineCase{-1000, -500, 1500, 900},
        LineCase{-32768, 100, 32767, 100}, LineCase{160, -30000, 170, 30000},
        LineCase{300, 10, -20000, 150}, LineCase{-32768, 32767, 32767, -32768}}) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
    // ExpectLineShape would take pixels left from the previous case for part of this line.
    ResetDisplay();
    SetGraphicsMode();
    DrawLine(c.x1, c.y1, c.x2, c.y2, 10);
    ExpectLineShape(c);
    for (auto [x, y] : {std::pair{c.x1, c.y1}, std::pair{c.x2, c.y2}}) {
      // An end off the screen reads as -1 and has no pixel to check.
      if (ReadPixel(x, y) >= 0) {
        EXPECT_EQ(ReadPixel(x, y), 10);
      }
    }
  }
}

TEST_F(DisplayTest, LinesFarOffTheScreenDrawNothing) {
  DrawLine(400, 400, 500, 500, 10);
  // This line crosses all the rows, but at x -5, so clipping by y alone would not reject it.
  DrawLine(-5, -300, -5, 300, 10);
  DrawLine(-32768, -32768, -32768, 32767, 10);
  EXPECT_EQ(PixelsOfColor(0), kScreenWidth * kScreenHeight);
}

// The moving elements are erased by drawing them again in color 0.
TEST_F(DisplayTest, LineRedrawnInColorZeroErasesExactlyItsPixels) {
  for (LineCase c : {LineCase{12, 7, 301, 188}, LineCase{301, 188, 12, 7}, LineCase{90, 3, 97, 180},
                     LineCase{200, 150, 20, 149}, LineCase{-400, 250, 700, -90}}) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
    // Overwrites all pixels with non-zero colors, so no reset is needed between cases and the
    // zeros found later are exactly the line's pixels.
    FillPattern();
    const ScreenMemory before = ScreenPixels();
    DrawLine(c.x1, c.y1, c.x2, c.y2, 0);
    const ScreenMemory erased = ScreenPixels();
    // If the line took other pixels in another color, some would stay 255 after the second erase,
    // and the comparison with the first would fail.
    DrawLine(c.x1, c.y1, c.x2, c.y2, 255);
    DrawLine(c.x1, c.y1, c.x2, c.y2, 0);
    EXPECT_EQ(ScreenPixels(), erased);  // the same pixels each time
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (erased[i] != 0) {
        ASSERT_EQ(erased[i], before[i]) << "pixel " << i;
      }
    }
    // Guards against passing because nothing was drawn. Even the case with both ends off the
    // screen crosses it, near row 126 at x 0.
    EXPECT_GT(PixelsOfColor(0), 0);
  }
}

TEST_F(DisplayTest, BoxesAreOutlinesWithTheirCorners) {
  struct BoxCase {
    int x1, y1, x2, y2, pixels;
  };
  // Corners count once: (20, 30) to (29, 39) has two rows of 10 and two columns of 8 more, 36 in
  // all. Edges off the screen are dropped, not moved to the border: (-5, -5) to (5, 5) keeps 6
  // pixels of its bottom edge and 6 of its right edge, sharing a corner, so 11.
  for (BoxCase c : {BoxCase{316, 175, 317, 176, 4}, BoxCase{317, 176, 316, 175, 4},
                    BoxCase{10, 10, 10, 10, 1}, BoxCase{10, 10, 14, 10, 5}, BoxCase{0, 0, 2, 2, 8},
                    BoxCase{20, 30, 29, 39, 36}, BoxCase{-5, -5, 5, 5, 11},
                    BoxCase{310, 190, 400, 400, 19}, BoxCase{-100, -100, 400, 400, 0}}) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
    ResetDisplay();
    SetGraphicsMode();
    DrawBox(c.x1, c.y1, c.x2, c.y2, 3);
    EXPECT_EQ(PixelsOfColor(3), c.pixels);
  }
  ResetDisplay();
  SetGraphicsMode();
  DrawBox(0, 0, 2, 2, 3);
  EXPECT_EQ(ReadPixel(1, 1), 0);  // an outline, not a filled box
}

// The scroller's step: the band copied out from x 2 and pasted back at x 0.
TEST_F(DisplayTest, BlockCopyLayoutAndPasteBack) {
  FillPattern();
  const ScreenMemory before = ScreenPixels();
  // Larger than the block needs, 8004 bytes against 4 + 318 * 16 = 5092, so that the filler behind
  // the block shows any write past its end.
  std::vector<std::uint8_t> band(2001 * 4, 0xEE);
  CopyBlock(2, 175, 319, 190, band);
  // The header is two words, low byte first: the width in bits at 8 per pixel, here 2544, then the
  // height in rows.
  EXPECT_EQ(band[0] | band[1] << 8, 318 * 8);
  EXPECT_EQ(band[2] | band[3] << 8, 16);
  // Pixels follow the header row by row without padding, so (x, y) is at 4 + (y - 175) * 318 + (x
  // - 2).
  EXPECT_EQ(band[4], Pixel(2, 175));
  EXPECT_EQ(band[4 + 317], Pixel(319, 175));
  EXPECT_EQ(band[4 + 318], Pixel(2, 176));
  EXPECT_EQ(band[4 + 318 * 16 - 1], Pixel(319, 190));
  EXPECT_EQ(band[4 + 318 * 16], 0xEE);  // nothing written past the block

  std::vector<std::uint8_t> swapped(4 + 318 * 16);
  CopyBlock(319, 190, 2, 175, swapped);  // corners in either order
  EXPECT_TRUE(std::equal(swapped.begin(), swapped.end(), band.begin()));

  PasteBlock(0, 175, band);
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // The pasted block is 318 wide, so columns 318 and 319 of the band keep their old pixels.
      const bool inBand = y >= 175 && y <= 190 && x <= 317;
      const int expected = before[y * kScreenWidth + (inBand ? x + 2 : x)];
      ASSERT_EQ(Pixel(x, y), expected) << x << "," << y;
    }
  }

  std::vector<std::uint8_t> whole(4 + kScreenWidth * kScreenHeight);
  CopyBlock(0, 0, 319, 199, whole);
  ResetDisplay();
  SetGraphicsMode();
  PasteBlock(0, 0, whole);
  // The last pixel lies below the band, so the paste above did not change it and the first
  // snapshot still holds its value.
  EXPECT_EQ(ReadPixel(319, 199), before[kScreenWidth * kScreenHeight - 1]);
}

std::vector<std::uint8_t> BlockOf(int width, int height, std::size_t size) {
  // At least 4 bytes are allocated so that the header can be written in full; the final resize
  // then cuts the block to the wanted size, even to 3 bytes.
  std::vector<std::uint8_t> block(std::max<std::size_t>(size, 4), 1);
  block[0] = static_cast<std::uint8_t>(width * 8);
  block[1] = static_cast<std::uint8_t>(width * 8 >> 8);
  block[2] = static_cast<std::uint8_t>(height);
  block[3] = static_cast<std::uint8_t>(height >> 8);
  block.resize(size);
  return block;
}

// The report goes to standard output; the death test watches standard error.
void ReportToStderr() {
  // Called inside the death test's child process, so the test program's own streams stay as they
  // were.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  freopen("/dev/null", "r", stdin);
}

TEST(DisplayDeathTest, BadBlockCopiesAreIllegalFunctionCalls) {
  const std::string copy = "Illegal function call in module GALVORINE at address 0B00:0010";
  const std::string paste = "Illegal function call in module GALVORINE at address 0B00:0020";
  std::vector<std::uint8_t> exact(4 + 10 * 4);
  struct Case {
    const char* what;
    void (*run)(std::vector<std::uint8_t>&);
    bool isCopy;
  };
  // The paste cases sit just past a limit: a 10 by 4 block at x 311 would end in column 320, and
  // one at y 197 in row 200. It needs 4 + 40 = 44 bytes, so 43 must fail.
  const Case cases[] = {
      {"buffer one byte short", [](auto& b) { CopyBlock(0, 0, 10, 3, b); }, true},
      {"corner right of the screen", [](auto& b) { CopyBlock(300, 0, 320, 0, b); }, true},
      {"corner above the screen", [](auto& b) { CopyBlock(0, -1, 1, 0, b); }, true},
      {"far corner off the screen", [](auto&) { PasteBlock(311, 0, BlockOf(10, 4, 44)); }, false},
      {"far corner below the screen", [](auto&) { PasteBlock(0, 197, BlockOf(10, 4, 44)); }, false},
      {"top left off the screen", [](auto&) { PasteBlock(-1, 0, BlockOf(10, 4, 44)); }, false},
      {"buffer shorter than its header", [](auto&) { PasteBlock(0, 0, BlockOf(10, 4, 3)); }, false},
      {"buffer shorter than its pixels", [](auto&) { PasteBlock(0, 0, BlockOf(10, 4, 43)); },
       false},
      {"block without pixels", [](auto&) { PasteBlock(0, 0, BlockOf(0, 4, 44)); }, false},
      {"block of no width", [](auto&) { PasteBlock(5, 5, BlockOf(0, 4, 44)); }, false},
      {"block of no height", [](auto&) { PasteBlock(5, 5, BlockOf(10, 0, 44)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The statement runs in a child process, so the screen has to be set up inside it, and its
    // exit leaves this loop running.
    EXPECT_EXIT(
        {
          ReportToStderr();
          ResetDisplay();
          SetGraphicsMode();
          c.run(exact);
        },
        testing::ExitedWithCode(1), c.isCopy ? copy : paste);
  }
  // The buffer of exactly the right size is fine.
  ResetDisplay();
  SetGraphicsMode();
  // Runs in the test process itself, where a fatal error would end the whole program. 10 by 4
  // pixels fill the 44 bytes, and pasting at (310, 196) ends exactly on (319, 199).
  CopyBlock(0, 0, 9, 3, exact);
  PasteBlock(310, 196, exact);
}

TEST_F(DisplayTest, GraphicsModeLoadsTheDefaultPalette) {
  struct Entry {
    int index, r, g, b;
  };
  // Samples from the 16 basic colors, the greys, the groups of 24 hues starting at 32, 56, 80 and
  // so on up to 224, and the black registers at the end. Register 6 is the odd one: its green is
  // halved to 21, giving brown.
  for (Entry e :
       {Entry{0, 0, 0, 0},    Entry{1, 0, 0, 42},     Entry{6, 42, 21, 0},    Entry{7, 42, 42, 42},
        Entry{8, 21, 21, 21}, Entry{10, 21, 63, 21},  Entry{14, 63, 63, 21},  Entry{15, 63, 63, 63},
        Entry{16, 0, 0, 0},   Entry{23, 24, 24, 24},  Entry{31, 63, 63, 63},  Entry{32, 0, 0, 63},
        Entry{34, 31, 0, 63}, Entry{40, 63, 0, 0},    Entry{44, 63, 63, 0},   Entry{48, 0, 63, 0},
        Entry{52, 0, 63, 63}, Entry{55, 0, 16, 63},   Entry{56, 31, 31, 63},  Entry{80, 45, 45, 63},
        Entry{104, 0, 0, 28}, Entry{128, 14, 14, 28}, Entry{152, 20, 20, 28}, Entry{176, 0, 0, 16},
        Entry{200, 8, 8, 16}, Entry{224, 11, 11, 16}, Entry{247, 11, 12, 16}, Entry{248, 0, 0, 0},
        Entry{255, 0, 0, 0}}) {
    EXPECT_EQ(Register(e.index), (std::array<int, 3>{e.r, e.g, e.b})) << "register " << e.index;
  }
  for (std::uint8_t component : PaletteRegisters()) EXPECT_LE(component, 63);
}

// The driver's start-up burst: one index, then red, green, blue for four registers.
TEST_F(DisplayTest, DacBurstFillsConsecutiveRegistersAndNothingElse) {
  const PaletteMemory before = PaletteRegisters();
  WriteDacColor(kDacWriteIndexPort, 1);
  // The index is written once; it moves on by itself after three data writes. The pass with k = 4
  // therefore fills register 2 with 4, 29, 4.
  for (int k = 0; k <= 12; k += 4) {
    WriteDacColor(kDacDataPort, k);
    WriteDacColor(kDacDataPort, k + 25);
    WriteDacColor(kDacDataPort, k);
  }
  EXPECT_EQ(Register(1), (std::array<int, 3>{0, 25, 0}));
  EXPECT_EQ(Register(2), (std::array<int, 3>{4, 29, 4}));
  EXPECT_EQ(Register(3), (std::array<int, 3>{8, 33, 8}));
  EXPECT_EQ(Register(4), (std::array<int, 3>{12, 37, 12}));
  for (int i = 0; i < 256; ++i) {
    if (i >= 1 && i <= 4) continue;
    EXPECT_EQ(Register(i)[0], before[i * 3]) << i;
    EXPECT_EQ(Register(i)[1], before[i * 3 + 1]) << i;
    EXPECT_EQ(Register(i)[2], before[i * 3 + 2]) << i;
  }
}

TEST_F(DisplayTest, DacPortsBehaveLikeTheVgaDac) {
  // A register is committed only by its third component; a new index drops the rest.
  OutPort(kDacWriteIndexPort, 5);
  // Two components of register 5 are left pending here, and it must still hold its default 42, 0,
  // 42 afterwards.
  OutPort(kDacDataPort, 1);
  OutPort(kDacDataPort, 2);
  OutPort(kDacWriteIndexPort, 255);
  // The first three values complete register 255, cut to 63, 0, 63; the next three go to register
  // 0.
  for (int v : {0xFF, 0x40, 0x3F, 9, 8, 7}) OutPort(kDacDataPort, static_cast<std::uint8_t>(v));
  EXPECT_EQ(Register(5), (std::array<int, 3>{42, 0, 42}));
  EXPECT_EQ(Register(255), (std::array<int, 3>{63, 0, 63}));  // six bits per component
  EXPECT_EQ(Register(0), (std::array<int, 3>{9, 8, 7}));      // the index wrapped
  // After register 0 was completed, the write index already points to the next one.
  EXPECT_EQ(InPort(kDacWriteIndexPort), 1);

  OutPort(kDacReadIndexPort, 255);
  EXPECT_EQ(InPort(kDacReadIndexPort), 3);  // the DAC is reading
  std::vector<int> readBack(6);
  // Six reads return registers 255 and 0, so reading moves on and wraps as writing does.
  for (int& value : readBack) value = InPort(kDacDataPort);
  EXPECT_EQ(readBack, (std::vector<int>{63, 0, 63, 9, 8, 7}));
  OutPort(kDacWriteIndexPort, 7);
  EXPECT_EQ(InPort(kDacReadIndexPort), 0);  // writing again
}

TEST_F(DisplayTest, PortsWithoutADeviceReadFFAndIgnoreWrites) {
  const PaletteMemory palette = PaletteRegisters();
  // 3C6h and 3CAh lie directly on either side of the VGA DAC's ports 3C7h to 3C9h, so a range
  // check that is one too wide shows up here.
  for (std::uint16_t port : {0x000, 0x060, 0x3C6, 0x3CA, 0x387, 0x38A, 0xFFFF}) {
    OutPort(port, 0x12);
    EXPECT_EQ(InPort(port), 0xFF) << port;
  }
  // The ignored writes must not have reached the palette or the screen by way of another port.
  EXPECT_EQ(PaletteRegisters(), palette);
  EXPECT_EQ(PixelsOfColor(0), kScreenWidth * kScreenHeight);
}

}  // namespace

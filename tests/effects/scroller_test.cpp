#include "effects/scroller.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/texts.h"
#include "machine/keys.h"
#include "machine/reset.h"
#include "machine/screen.h"
#include "pc/display.h"
#include "platform/pc/font_internal.h"
#include "tests/effects/band_model.h"

namespace {

constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalf = '\xDC';

int Pixel(int x, int y) {
  return ScreenPixels()[y * 320 + x];
}

bool GlyphBit(char c, int row, int column) {
  return ((FontGlyph(static_cast<std::uint8_t>(c))[row] >> (7 - column)) & 1) != 0;
}

// The column of squares that entered at the latest step, x 314..315, glyph row by
// glyph row; -1 where the four pixels of a square disagree.
std::array<int, 8> NewestColumn() {
  std::array<int, 8> squares{};
  for (int row = 0; row < 8; ++row) {
    const int y = kBandTop + 2 * row;
    const int c = Pixel(314, y);
    const bool whole = Pixel(315, y) == c && Pixel(314, y + 1) == c && Pixel(315, y + 1) == c;
    squares[row] = whole ? c : -1;
  }
  return squares;
}

std::array<int, 8> ColumnOf(char c, int column, int color) {
  std::array<int, 8> squares{};
  for (int row = 0; row < 8; ++row) squares[row] = GlyphBit(c, row, column) ? color : 0;
  return squares;
}

class ScrollerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplay();
    ResetKeyboard();
    ResetScroller();
    SetGraphicsMode();
    // The start values the driver gives the scroller; ShadeColor keeps its 0.
    ScrollPos = 1;
    ScrollColumn = -1;
    ShadeStep = 1;
  }
};

TEST_F(ScrollerTest, NineStepsPerCharacterStripedOneToFourAndBack) {
  ScrollText = std::string(2, kFullBlock);
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column) ASSERT_TRUE(GlyphBit(kFullBlock, row, column));

  struct After {
    int column, color, shadeStep, pos;
  };
  const After cycle[] = {{0, 1, 1, 1},  {1, 2, 1, 1},  {2, 3, 1, 1}, {3, 4, -1, 1}, {4, 3, -1, 1},
                         {5, 2, -1, 1}, {6, 1, -1, 1}, {7, 0, 1, 1}, {-1, 0, 1, 2}};
  for (int step = 1; step <= 9; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const After& want = cycle[step - 1];
    ScrollStep();
    EXPECT_EQ(ScrollColumn, want.column);
    EXPECT_EQ(ShadeColor, want.color);
    EXPECT_EQ(ShadeStep, want.shadeStep);
    EXPECT_EQ(ScrollPos, want.pos);
    // The gap step draws nothing: its column is as black as the background.
    EXPECT_EQ(NewestColumn(), ColumnOf(kFullBlock, 0, step == 9 ? 0 : want.color));
  }
  // Back at the start state, so the next character's first column is shade 1 again.
  ScrollStep();
  EXPECT_EQ(NewestColumn(), ColumnOf(kFullBlock, 0, 1));
}

// Every printable character of the messages, a blank among them and a block, run
// through twice: after every step the band must show exactly the enlarged,
// striped glyphs at 18 pixels a character and 2 pixels further left per step,
// with x 316..319 black and the sampling cell showing nothing.
TEST_F(ScrollerTest, BandHoldsTheEnlargedGlyphsAndNothingElse) {
  std::string text;
  for (int code = 32; code <= 121; ++code) text += static_cast<char>(code);
  text += kFullBlock;
  ScrollText = text;
  const std::string shown = text + text;

  const int steps = static_cast<int>(shown.size()) * 9;
  for (int step = 1; step <= steps; ++step) {
    ScrollStep();
    ASSERT_EQ(FirstDifference(ExpectedBand(shown, step), BandOnScreen()), "") << "step " << step;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int c = Pixel(x, y);
        ASSERT_TRUE(c == 0 || c == 16) << "sampling cell at " << x << "," << y << ": " << c;
      }
    ASSERT_TRUE(ScrollColumn >= -1 && ScrollColumn <= 7) << ScrollColumn;
    ASSERT_TRUE(ShadeColor >= 0 && ShadeColor <= 4) << ShadeColor;
    ASSERT_TRUE(ScrollPos >= 1 && ScrollPos <= static_cast<int>(text.size()) + 1) << ScrollPos;
  }
  // Ink 16 must look like the background, or the sampling cell would show.
  for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(PaletteRegisters()[16 * 3 + channel], 0);
}

TEST_F(ScrollerTest, PositionIsWrappedOnlyOncePastTheEnd) {
  struct Case {
    const char* name;
    std::string text;
    Integer pos;
    char sampled;
    Integer posAfter;
  };
  const std::string text = {kFullBlock, ' ', kLowerHalf};
  ASSERT_NE(ColumnOf(kFullBlock, 0, 1), ColumnOf(kLowerHalf, 0, 1));
  const Case cases[] = {
      {"the last character is shown", text, 3, kLowerHalf, 3},
      {"one past the end wraps to the first", text, 4, kFullBlock, 1},
      {"a position below 1 restarts at the first", text, 0, kFullBlock, 1},
      {"a negative position restarts at the first", text, -7, kFullBlock, 1},
      {"an empty text scrolls blanks", "", 1, ' ', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ScrollText = c.text;
    ScrollPos = c.pos;
    ScrollStep();
    EXPECT_EQ(ScrollPos, c.posAfter);
    EXPECT_EQ(NewestColumn(), ColumnOf(c.sampled, 0, 1));
  }
}

// Message 1 ends Phase 1 when the frame loop finds ScrollPos at its length after a
// frame's three steps; message 2 then starts at position 1 with nothing else reset.
TEST_F(ScrollerTest, MessageOneRunsFor573FramesAndMessageTwoFollowsDirectly) {
  std::string message1;
  for (int i = 0; i < 192; ++i) message1 += static_cast<char>(33 + (i * 7) % 89);
  const std::string message2 = "    Second message\xDB\xDB";
  ScrollText = message1;

  int frames = 0;
  do {
    ++frames;
    for (int i = 0; i < 3; ++i) ScrollStep();
  } while (ScrollText.size() != static_cast<std::size_t>(ScrollPos) && frames < 1000);
  EXPECT_EQ(frames, 573);
  EXPECT_EQ(ScrollColumn, -1);
  EXPECT_EQ(ShadeColor, 0);
  EXPECT_EQ(ShadeStep, 1);

  ScrollPos = 1;
  ScrollText = message2;
  const int phase2Frames = static_cast<int>(message2.size()) * 3;
  for (int frame = 0; frame < phase2Frames; ++frame)
    for (int i = 0; i < 3; ++i) ScrollStep();

  // Character 192 never entered: message 2 stands 18 pixels behind character 191.
  const std::string shown = message1.substr(0, 191) + message2;
  EXPECT_EQ(FirstDifference(ExpectedBand(shown, (frames + phase2Frames) * 3), BandOnScreen()), "");
}

// Keys typed ahead of Esc are used up one per step and ignored, an extended key
// whose scan code is Esc's included; Esc ends the program when its turn comes.
// The marker on standard error proves the steps before it returned.
TEST_F(ScrollerTest, EscBehindOtherKeysEndsTheProgramWhenItsTurnComes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ScrollText = "Hello";
        PushKey("a");
        PushKey(std::string_view("\0\x01", 2));
        PushKey("\r");
        PushKey("\x1b");
        for (int i = 0; i < 3; ++i) ScrollStep();
        std::fputs("three keys used up\n", stderr);
        ScrollStep();
      },
      ::testing::ExitedWithCode(0), "three keys used up");
}

}  // namespace

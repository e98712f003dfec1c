// Text output: cells of the graphics screen, the wrap rule, and text mode on the
// terminal (code page 437 as UTF-8, colors only for a terminal).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/reset.h"
#include "machine/screen.h"
#include "pc/display.h"
#include "platform/pc/font_internal.h"
#include "platform/pc/vga_internal.h"
#include "tests/support/golden_text.h"

namespace {

constexpr char kFullBlock = '\xDB';

int Pixel(int x, int y) {
  return ScreenPixels()[y * kScreenWidth + x];
}

// Whether any pixel of text cell (row, column) is lit.
bool CellLit(int row, int column) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (Pixel((column - 1) * 8 + x, (row - 1) * 8 + y)) return true;
  return false;
}

int LitCells() {
  int count = 0;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 40; ++c) count += CellLit(r, c);
  return count;
}

void ClearCell(int row, int column) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) PlotPixel((column - 1) * 8 + x, (row - 1) * 8 + y, 0);
}

class GraphicsTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetClock();
    ResetDisplay();
    SetGraphicsMode();
  }
};

// Each character rewrites its whole cell, the scroller's sampling relies on it.
TEST_F(GraphicsTextTest, CharacterRewritesItsWholeCell) {
  DrawBox(0, 0, 7, 7, 9);
  DrawBox(2, 2, 5, 5, 9);
  DrawBox(8, 0, 8, 7, 9);
  SetTextColor(16);
  SetCursor(1, 1);
  PrintLine("A");
  const Glyph& glyph = FontGlyph('A');
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(Pixel(x, y), (glyph[y] & (0x80 >> x)) ? 16 : 0) << x << "," << y;
  EXPECT_EQ(Pixel(8, 3), 9);  // the next cell is untouched
}

// Printing a line starts on the next row if it does not fit the rest of the row
// and the cursor is not at column 1; long lines run on over the next rows; the
// cursor then stands at column 1 of the row after the last.
TEST_F(GraphicsTextTest, PrintLineWrapRule) {
  struct Case {
    int row, column, length;
    int firstRow, firstColumn, lastRow, lastColumn, nextRow;
  };
  for (Case c : {Case{1, 1, 2, 1, 1, 1, 2, 2}, Case{3, 39, 2, 3, 39, 3, 40, 4},
                 Case{3, 39, 3, 4, 1, 4, 3, 5}, Case{5, 1, 45, 5, 1, 6, 5, 7},
                 Case{2, 1, 40, 2, 1, 2, 40, 3}, Case{7, 10, 31, 7, 10, 7, 40, 8},
                 Case{7, 10, 32, 8, 1, 8, 32, 9}, Case{10, 20, 50, 11, 1, 12, 10, 13}}) {
    SCOPED_TRACE(testing::Message()
                 << "row " << c.row << " column " << c.column << " length " << c.length);
    ResetDisplay();
    SetGraphicsMode();
    SetCursor(c.row, c.column);
    PrintLine(std::string(c.length, kFullBlock));
    EXPECT_TRUE(CellLit(c.firstRow, c.firstColumn));
    EXPECT_TRUE(CellLit(c.lastRow, c.lastColumn));
    EXPECT_EQ(LitCells(), c.length);
    PrintLine(std::string(1, kFullBlock));
    EXPECT_TRUE(CellLit(c.nextRow, 1));
  }
}

TEST_F(GraphicsTextTest, EmptyLineOnlyMovesTheCursor) {
  SetCursor(7, 10);
  PrintLine("");
  EXPECT_EQ(LitCells(), 0);
  PrintLine(std::string(1, kFullBlock));
  EXPECT_TRUE(CellLit(8, 1));
}

// Below the last row the screen scrolls up by one text row, as the PC's did.
TEST_F(GraphicsTextTest, LineOnTheLastRowScrollsTheScreenUp) {
  PlotPixel(3, 8, 5);  // text row 2
  PlotPixel(3, 0, 6);  // text row 1: scrolled away
  SetCursor(24, 1);
  PrintLine(std::string(1, kFullBlock));  // the row above the last scrolls nothing
  EXPECT_EQ(Pixel(3, 0), 6);
  EXPECT_TRUE(CellLit(24, 1));
  ClearCell(24, 1);
  PrintLine(std::string(1, kFullBlock));  // the cursor is on row 25 now
  EXPECT_EQ(Pixel(3, 0), 5);
  EXPECT_TRUE(CellLit(24, 1));
  EXPECT_FALSE(CellLit(25, 1));
  PrintLine(std::string(1, kFullBlock));
  EXPECT_TRUE(CellLit(23, 1));
  EXPECT_TRUE(CellLit(24, 1));
}

TEST_F(GraphicsTextTest, CursorOutsideTheScreenIsBroughtToItsEdge) {
  SetCursor(0, -5);
  PrintLine(std::string(1, kFullBlock));
  EXPECT_TRUE(CellLit(1, 1));
  SetCursor(12, 99);
  PrintLine(std::string(1, kFullBlock));
  EXPECT_TRUE(CellLit(12, 40));
}

TEST(Cp437Test, TranslatesToUtf8WithoutControlCodes) {
  struct Case {
    int code;
    const char* utf8;
  };
  for (Case c :
       {Case{0x00, " "}, Case{0x01, "\u263A"}, Case{0x1B, "\u2190"}, Case{0x20, " "},
        Case{0x41, "A"}, Case{0x7E, "~"}, Case{0x7F, "\u2302"}, Case{0x80, "\u00C7"},
        Case{0xB0, "\u2591"}, Case{0xC9, "\u2554"}, Case{0xDB, "\u2588"}, Case{0xDC, "\u2584"},
        Case{0xDF, "\u2580"}, Case{0xE1, "\u00DF"}, Case{0xFE, "\u25A0"}, Case{0xFF, "\u00A0"}}) {
    EXPECT_EQ(Cp437ToUtf8(static_cast<std::uint8_t>(c.code)), c.utf8) << "code " << c.code;
  }
  // Nothing printed can act on the terminal: no byte of any translation is a
  // control code, so no text can start an escape sequence.
  for (int code = 0; code < 256; ++code) {
    for (unsigned char byte : Cp437ToUtf8(static_cast<std::uint8_t>(code))) {
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "code " << code;
    }
  }
}

// The Unicode character a translation stands for, or -1 if it is not one well-formed
// UTF-8 sequence in its shortest form.
long CodePointOf(std::string_view utf8) {
  if (utf8.empty()) return -1;
  const auto lead = static_cast<unsigned char>(utf8[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 0;
  if (length == 0 || utf8.size() != length) return -1;
  long point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(utf8[k]);
    if (next >> 6 != 2) return -1;
    point = point << 6 | (next & 0x3F);
  }
  constexpr long kLeast[] = {0, 0, 0x80, 0x800};
  return point < kLeast[length] ? -1 : point;
}

// All 256 codes against tests/platform/cp437_sheet.txt, so that a wrong entry is
// seen even where no shipped text uses it. Rewritten, for an intended change, by
//   GALVORINE_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenSheet
TEST(Cp437Test, AllCodesMatchTheGoldenSheet) {
  std::string sheet =
      "# Code page 437 on a terminal: each code, the Unicode character it is written as\n"
      "# (in UTF-8), and that character (none for the two blanks).\n"
      "# Written by: GALVORINE_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenSheet\n"
      "# A change here changes what the banner and text mode show: say so in the commit.\n";
  for (int code = 0; code < 256; ++code) {
    const std::string_view utf8 = Cp437ToUtf8(static_cast<std::uint8_t>(code));
    const long point = CodePointOf(utf8);
    char line[32];
    if (point < 0) {
      std::snprintf(line, sizeof line, "%02X not UTF-8", code);
      sheet += line;
    } else {
      std::snprintf(line, sizeof line, "%02X U+%04lX", code, point);
      sheet += line;
      if (point != 0x20 && point != 0xA0) sheet += " " + std::string(utf8);
    }
    sheet += "\n";
  }
  ExpectGoldenSheet("tests/platform/cp437_sheet.txt", sheet);
}

class TerminalTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetClock();
    ResetDisplay();
    unsetenv("NO_COLOR");
  }
  void TearDown() override { unsetenv("NO_COLOR"); }
};

TEST_F(TerminalTextTest, TextModeWritesUtf8WhereTheCursorStands) {
  testing::internal::CaptureStdout();
  SetGraphicsMode();
  SetTextMode();  // writes nothing: the user's terminal is not cleared
  SetTextColor(2);
  PrintLine("\xDC\xDB\xDF GALVORINE");
  SetTextColor(8);
  PrintLine("");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\u2584\u2588\u2580 GALVORINE\n\n");
  EXPECT_FALSE(InGraphicsMode());
}

TEST_F(TerminalTextTest, CursorMovesOnButNeverBack) {
  SetTextMode();
  testing::internal::CaptureStdout();
  SetCursor(3, 5);
  PrintLine("x");
  SetCursor(1, 1);  // already written past: the text carries on where it stands
  PrintLine("y");
  SetCursor(5, 70);
  PrintLine(std::string(20, 'z'));  // does not fit the rest of the row: next row
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n\n    x\ny\n" + std::string(69, ' ') + "\n" + std::string(20, 'z') + "\n");
}

// Colors go to a terminal only, and only while NO_COLOR is not set.
TEST_F(TerminalTextTest, ColorsAsAnsiOnATerminalUnlessNoColor) {
  struct Case {
    const char* noColor;
    const char* expected;
  };
  for (Case c : {Case{nullptr, "\x1b[32mab\x1b[0m\n\x1b[90mc\x1b[0m\n\x1b[97m\x1b[0m\n"},
                 Case{"", "\x1b[32mab\x1b[0m\n\x1b[90mc\x1b[0m\n\x1b[97m\x1b[0m\n"},
                 Case{"1", "ab\nc\n\n"}}) {
    SCOPED_TRACE(c.noColor ? c.noColor : "(unset)");
    if (c.noColor) setenv("NO_COLOR", c.noColor, 1);
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::fflush(stdout);
    const int savedStdout = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);

    SetTextMode();
    SetTextColor(2);
    PrintLine("ab");
    SetTextColor(8);
    PrintLine("c");
    SetTextColor(31);  // text mode keeps the 16 foreground colors: 15
    PrintLine("");

    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
    close(slave);
    std::string out;
    char chunk[256];
    for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) out.append(chunk, n);
    close(master);
    EXPECT_EQ(out, c.expected);
    unsetenv("NO_COLOR");
  }
}

}  // namespace

#include "driver/banner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/texts.h"

namespace {

constexpr char kFull = '\xDB';
constexpr char kLower = '\xDC';
constexpr char kUpper = '\xDF';

// G A L V O R I N E: 1-based first and last column of each letter.
struct Letter {
  char name;
  int first, last;
};
constexpr std::array<Letter, 9> kLetters = {{{'G', 12, 16},
                                             {'A', 18, 22},
                                             {'L', 24, 28},
                                             {'V', 30, 34},
                                             {'O', 36, 40},
                                             {'R', 42, 46},
                                             {'I', 48, 49},
                                             {'N', 51, 55},
                                             {'E', 57, 61}}};

char At(int line, int column) {
  return BannerLines[line][column - 1];
}

// The picture at half-row resolution: each text row is two pixels high.
bool Ink(int halfRow, int column) {
  const char c = At(halfRow / 2, column);
  return c == kFull || c == (halfRow % 2 == 0 ? kUpper : kLower);
}

TEST(Banner, LinesAre61BlanksAndBlocks) {
  for (std::string_view line : BannerLines) {
    EXPECT_EQ(line.size(), 61u);
    for (char c : line) EXPECT_TRUE(c == ' ' || c == kFull || c == kLower || c == kUpper);
  }
}

// Each letter fills its own columns from the top text row to the bottom one and
// nothing stands outside the letters; the bottom row is flat feet, full blocks only.
TEST(Banner, LettersKeepToTheirColumns) {
  std::vector<bool> inLetter(62, false);
  for (const Letter& letter : kLetters) {
    SCOPED_TRACE(letter.name);
    for (int column = letter.first; column <= letter.last; ++column) {
      inLetter[column] = true;
      bool inked = false;
      for (int line = 0; line < 4; ++line) inked |= At(line, column) != ' ';
      EXPECT_TRUE(inked) << "column " << column;
    }
    bool top = false, bottom = false;
    for (int column = letter.first; column <= letter.last; ++column) {
      top |= At(0, column) != ' ';
      bottom |= At(3, column) != ' ';
    }
    EXPECT_TRUE(top && bottom);
  }
  for (int column = 1; column <= 61; ++column) {
    if (!inLetter[column]) {
      for (int line = 0; line < 4; ++line)
        EXPECT_EQ(At(line, column), ' ') << "line " << line + 1 << " column " << column;
    }
    EXPECT_TRUE(At(3, column) == ' ' || At(3, column) == kFull) << "column " << column;
  }
}

// A stray half block reads as dirt: every letter is one piece. Blocks that touch
// at a corner read as joined (the kick of the R).
TEST(Banner, EveryLetterIsOnePiece) {
  for (const Letter& letter : kLetters) {
    SCOPED_TRACE(letter.name);
    const int width = letter.last - letter.first + 1;
    std::vector<int> seen(8 * width, 0);
    std::vector<std::pair<int, int>> todo;
    int pieces = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < width; ++x) {
        if (!Ink(y, letter.first + x) || seen[y * width + x]) continue;
        ++pieces;
        todo.push_back({y, x});
        seen[y * width + x] = 1;
        while (!todo.empty()) {
          const auto [cy, cx] = todo.back();
          todo.pop_back();
          const int steps[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                   {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
          for (const auto& step : steps) {
            const int ny = cy + step[0], nx = cx + step[1];
            if (ny < 0 || ny >= 8 || nx < 0 || nx >= width) continue;
            if (!Ink(ny, letter.first + nx) || seen[ny * width + nx]) continue;
            seen[ny * width + nx] = 1;
            todo.push_back({ny, nx});
          }
        }
      }
    EXPECT_EQ(pieces, 1);
  }
}

std::string Utf8(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == kFull)
      out += "\u2588";
    else if (c == kLower)
      out += "\u2584";
    else if (c == kUpper)
      out += "\u2580";
    else
      out += c;
  }
  return out;
}

// On a terminal: the upper half green, the lower half dark grey, each line with
// its color reset, the cursor left below; the program ends with code 0.
TEST(BannerDeathTest, ExitPrintsTheBannerInColorOnTheTerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share the terminal
  EXPECT_EXIT(
      {
        unsetenv("NO_COLOR");
        dup2(slave, STDOUT_FILENO);
        ShowExitBanner();
      },
      ::testing::ExitedWithCode(0), "");

  std::string shown;
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
  close(master);
  close(slave);

  const std::string green = "\x1b[32m", grey = "\x1b[90m", reset = "\x1b[0m";
  const std::string expected[] = {
      green + Utf8(BannerLines[0]) + reset, green + Utf8(BannerLines[1]) + reset,
      grey + Utf8(BannerLines[2]) + reset, grey + Utf8(BannerLines[3]) + reset};
  std::size_t at = 0;
  for (const std::string& line : expected) {
    const std::size_t end = shown.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "fewer than four lines";
    EXPECT_EQ(shown.substr(at, end - at), line);
    at = end + 1;
  }
  EXPECT_EQ(shown.substr(at), "") << "nothing follows the banner";
}

}  // namespace

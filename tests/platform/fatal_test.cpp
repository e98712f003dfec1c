// The fatal error report: its text and order, the graphics screen, the exit code.
#include "pc/fatal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/reset.h"
#include "machine/screen.h"
#include "pc/display.h"
#include "tests/support/temp_folder.h"

namespace {

void ReportToStderr() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  std::freopen("/dev/null", "r", stdin);  // redirected: no wait for a key
}

TEST(FatalDeathTest, ReportOnStandardOutputAndExitCodeOne) {
  EXPECT_EXIT(
      {
        ReportToStderr();
        FatalError("Bad file mode", FaultAddress::kReadFile);
      },
      testing::ExitedWithCode(1), "^\nBad file mode in module GALVORINE at address 0A00:0020\n$");
}

// The report is also printed on the graphics screen, below the cursor's row.
bool RowLit(int row) {
  for (int y = (row - 1) * 8; y < row * 8; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      if (ScreenPixels()[y * kScreenWidth + x]) return true;
  return false;
}

TEST(FatalDeathTest, ReportAlsoOnTheGraphicsScreen) {
  EXPECT_EXIT(
      {
        ReportToStderr();
        ResetClock();
        ResetDisplay();
        SetGraphicsMode();
        SetCursor(3, 1);
        std::atexit([] {
          // Row 3 is the report's leading line break; the report fills rows 4 and 5.
          std::fprintf(stderr, "rows %d%d%d%d\n", RowLit(3), RowLit(4), RowLit(5), RowLit(6));
        });
        FatalError("File not found", FaultAddress::kOpenFile);
      },
      testing::ExitedWithCode(1),
      "^\nFile not found in module GALVORINE at address 0A00:0010\nrows 0110\n$");
}

// The program itself, on a machine without a display: the graphics mode cannot be
// set, and the report says so before anything else happens.
TEST(FatalProgramTest, NoDisplayIsAnIllegalFunctionCall) {
  const TempFolder dir;
  const std::string command = "cd " + dir.path().string() +
                              " && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "
                              "SDL_AUDIODRIVER=dummy " GALVORINE_BINARY " </dev/null 2>/dev/null";
  FILE* program = popen(command.c_str(), "r");
  ASSERT_NE(program, nullptr);
  std::string out;
  char chunk[256];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, program)) > 0;) out.append(chunk, n);
  const int status = pclose(program);
  EXPECT_EQ(out, "\nIllegal function call in module GALVORINE at address 0B00:0030\n");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace

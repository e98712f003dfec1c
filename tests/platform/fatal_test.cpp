// The fatal error report: its text and order, the graphics screen, the exit code.
#include "platform/fatal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/screen.h"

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

}  // namespace

// The fatal error report. It goes to standard output first, so that it survives
// whatever happens to the window; while the graphics screen is showing it is printed
// there too, as the PC printed it. The wait for a key is skipped when input or
// output is redirected, so that scripts and pipes never hang on it.
#include "pc/fatal.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "fatal_internal.h"
#include "machine/host.h"
#include "machine/program_end.h"
#include "machine/reset.h"
#include "machine/screen.h"
#include "machine/standard_output.h"
#include "pc/display.h"
#include "warnings/gcc_false_positive.h"

namespace {

constexpr std::string_view kModuleName = "GALVORINE";
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
constexpr auto kPauseBeforeWait = std::chrono::milliseconds(500);
constexpr Integer kReportColor = 15;

void Out(std::string_view text) {
  WriteStandardOutput(text);
}

bool Interactive() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

// Keys typed before the prompt could be read should not answer it.
void DiscardTypedKeys() {
  Host().pumpEvents();
  ResetKeyboard();
  tcflush(STDIN_FILENO, TCIFLUSH);
}

FatalErrorHook Hook = nullptr;

}  // namespace

void SetFatalErrorHook(FatalErrorHook hook) {
  Hook = hook;
}

void FatalError(std::string_view message, std::string_view address) {
  if (Hook != nullptr) Hook(message, address);
  static bool reporting = false;
  if (reporting) ExitProgram(1);  // a failure while reporting one: the first report stands
  reporting = true;

  std::string report(message);
  report += " in module ";
  report += kModuleName;
  report += " at address ";
  report += address;
  // GCC 12 warns of an overlap inside std::string when a literal goes in front of a
  // temporary string (GCC bug 105651); there is none.
  GALVORINE_GCC_IGNORE_BEGIN("-Wrestrict")
  Out("\n" + report + "\n");
  GALVORINE_GCC_IGNORE_END

  const bool onScreen = InGraphicsMode();
  if (onScreen) {
    SetTextColor(kReportColor);
    PrintLine("");
    PrintLine(report);
    Host().showScreen();
  }

  if (Interactive()) {
    Out("\n");
    Out(kHitAnyKey);
    if (onScreen) {
      PrintLine("");
      PrintLine(kHitAnyKey);
      Host().showScreen();
    }
    std::this_thread::sleep_for(kPauseBeforeWait);
    DiscardTypedKeys();
    Host().waitForKey();
    Out("\n");
  }

  Host().closeDisplay();
  std::fflush(stdout);
  // A failure ends with 1, not with the success code the PC returned.
  ExitProgram(1);
}

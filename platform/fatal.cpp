// The fatal error report. It goes to standard output first, so that it survives
// whatever happens to the window; while the graphics screen is showing it is printed
// there too, as the PC printed it. The wait for a key is skipped when input or
// output is redirected, so that scripts and pipes never hang on it.
#include "platform/fatal.h"

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/gcc_false_positive.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

namespace {

constexpr std::string_view kModuleName = "GALVORINE";
constexpr std::string_view kHitAnyKey = "Hit any key to return to system";
constexpr auto kPauseBeforeWait = std::chrono::milliseconds(500);
constexpr Integer kReportColour = 15;

void Out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool Interactive() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

// Keys typed before the prompt could be read should not answer it.
void DiscardTypedKeys() {
  HostPumpEvents();
  ResetKeyboard();
  tcflush(STDIN_FILENO, TCIFLUSH);
}

FatalErrorHook g_hook = nullptr;

}  // namespace

void SetFatalErrorHook(FatalErrorHook hook) {
  g_hook = hook;
}

void FatalError(std::string_view message, std::string_view address) {
  if (g_hook != nullptr) g_hook(message, address);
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
    SetTextColor(kReportColour);
    PrintLine("");
    PrintLine(report);
    HostPresent();
  }

  if (Interactive()) {
    Out("\n");
    Out(kHitAnyKey);
    if (onScreen) {
      PrintLine("");
      PrintLine(kHitAnyKey);
      HostPresent();
    }
    std::this_thread::sleep_for(kPauseBeforeWait);
    DiscardTypedKeys();
    HostWaitForAnyKey();
    Out("\n");
  }

  HostCloseWindow();
  std::fflush(stdout);
  // A failure ends with 1, not with the success code the PC returned.
  ExitProgram(1);
}

// galvorine: the intro, full screen with sound, or rendered offline to files.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "platform/chip.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "platform/offline.h"
#include "platform/options.h"
#include "platform/signals.h"

namespace {

constexpr int kUsageExitCode = 2;

// Writes to standard error, with either the whole usage text or a one-line hint after the message,
// and returns the exit code for main to pass on.
int UsageError(const std::string& message, bool withUsage) {
  std::fprintf(stderr, "galvorine: %s\n", message.c_str());
  if (withUsage) {
    std::fprintf(stderr, "\n%s", UsageText(OplBackendNames()).c_str());
  } else {
    std::fprintf(stderr, "Try 'galvorine --help' for more information.\n");
  }
  return kUsageExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.verdict) {
    case OptionsVerdict::kHelp:
      std::fputs(UsageText(OplBackendNames()).c_str(), stdout);
      return 0;
    case OptionsVerdict::kVersion:
      std::printf("galvorine %s\n", GALVORINE_VERSION);
      return 0;
    case OptionsVerdict::kError:
      return UsageError(parsed.error, true);
    case OptionsVerdict::kRun:
      break;
  }
  // Stored first, because the steps below read the choices through Options().
  Options() = parsed.options;
  if (!SelectOplBackend(Options().opl)) {
    return UsageError("unknown FM chip emulator '" + Options().opl +
                          "'; choose one of: " + std::string(OplBackendNames()),
                      false);
  }
  // Before anything of SDL starts, so SDL leaves these signals to us.
  InstallSignalHandlers();

  // One --output is enough to choose the offline render; the window and live audio are then not
  // started here.
  if (Options().offline()) {
    std::string error;
    if (!StartOfflineRender(Options(), error)) {
      // An empty error still ends the program with code 2, but prints nothing here.
      return error.empty() ? kUsageExitCode : UsageError(error, false);
    }
  } else {
    StartHost(HostMode::kLive);
    // Started after the host, so the time the host takes to start is not counted on the timeline.
    StartRealClock();
    SetLiveVolume(Options().volume);
    StartLiveAudio();
  }
  // Both ways run the same demo; should it return, main ends with exit code 0.
  RunDemo();
}

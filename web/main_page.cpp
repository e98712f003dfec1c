// galvorine in a web page. The page hands over its address's settings as the
// program's own options (page.js): none for the live demo with sound, started by a
// click or a key; --clock, --frames and --esc-at for a render on simulated time
// that leaves its last frame on the canvas; --opl to choose the FM chip emulator.
#include <cstdio>
#include <string>
#include <vector>

#include "chip/backends.h"
#include "chip/socket.h"
#include "driver/demo.h"
#include "host_page.h"
#include "hosts/options.h"
#include "machine/program_end.h"

namespace {

constexpr int kUsageExitCode = 2;
// The longest render the page takes: a day of frames at the demo's 9.1 a second,
// about an hour of the tab's time. Longer is surely a typing slip.
constexpr long kMostPageFrames = 786000;

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "galvorine: %s\n", message.c_str());
  ExitProgram(kUsageExitCode);
}

}  // namespace

int main(int argc, char** argv) {
  ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.verdict == OptionsVerdict::kError) UsageError(parsed.error);
  if (parsed.verdict != OptionsVerdict::kRun) UsageError("the page takes no --help or --version");
  Options() = parsed.options;
  if (Options().frames > kMostPageFrames) {
    UsageError("frames=" + std::to_string(Options().frames) +
               " is more than a day of frames; the page renders at most " +
               std::to_string(kMostPageFrames));
  }
  if (!SelectOplBackend(Options().opl)) {
    UsageError("unknown FM chip emulator '" + Options().opl +
               "'; choose one of: " + std::string(OplBackendNames()));
  }
  // The machine: a PC with the FM card in one of its slots.
  InsertOplSocket();
  if (Options().offline()) {
    // The page is the render's one output: its canvas.
    StartPageRender(Options().clockStart, Options().framesToRender(), Options().escAt);
  } else {
    StartPageHost();
  }
  RunDemo();
}

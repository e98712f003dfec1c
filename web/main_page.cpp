// galvorine in a web page. The page hands over its address's settings as the
// program's own options (page.js): none for the live demo with sound, started by a
// click or a key; --clock, --frames and --esc-at for a render on simulated time
// that leaves its last frame on the canvas; --opl to choose the FM chip emulator.
// The page checks them as it loads, before its start screen, with the same sentence
// the program would end with (PageSettingsError).
#include <emscripten/emscripten.h>

#include <cctype>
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
// The longest render the page takes: a day of frames at the demo's 9.1 a second
// (under a minute of the tab's time). Longer is surely a typing slip.
constexpr long kMostPageFrames = 786000;

[[noreturn]] void UsageError(const std::string& message) {
  std::fprintf(stderr, "galvorine: %s\n", message.c_str());
  ExitProgram(kUsageExitCode);
}

// The options' messages name them as the command line does (--frames); the page's
// visitor typed them into the address (frames=).
std::string AsPageSettings(std::string text) {
  for (const char* name : {"clock", "frames", "esc-at", "opl"}) {
    const std::string option = std::string("--") + name;
    for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at)) {
      std::size_t end = at + option.size();
      // "--frames 0 would render nothing": the value follows the name's '='.
      if (end < text.size() && text[end] == ' ' && end + 1 < text.size() &&
          std::isdigit(static_cast<unsigned char>(text[end + 1])) != 0) {
        ++end;
      }
      text.replace(at, end - at, std::string(name) + "=");
    }
  }
  return text;
}

// The settings as the program takes them: "" when it runs with them, else the
// sentence it ends with.
std::string SettingsError(const std::vector<std::string>& args, ParsedOptions& parsed) {
  parsed = ParseOptions(args);
  if (parsed.verdict == OptionsVerdict::kError) return AsPageSettings(parsed.error);
  if (parsed.verdict != OptionsVerdict::kRun) return "the page takes no --help or --version";
  if (parsed.options.frames > kMostPageFrames) {
    return "frames=" + std::to_string(parsed.options.frames) +
           " is more than a day of frames; the page renders at most " +
           std::to_string(kMostPageFrames);
  }
  if (!IsOplBackend(parsed.options.opl)) {
    return "unknown FM chip emulator '" + parsed.options.opl +
           "'; choose one of: " + std::string(OplBackendNames());
  }
  return "";
}

}  // namespace

// What page.js calls before the start screen: the options packed one after the
// other, each ended by a zero byte; "" when they run, else the line the program
// would end with.
extern "C" EMSCRIPTEN_KEEPALIVE const char* PageSettingsError(const char* packed, int count) {
  static std::string line;
  std::vector<std::string> args;
  for (int k = 0; k < count; ++k) {
    args.emplace_back(packed);
    packed += args.back().size() + 1;
  }
  ParsedOptions parsed;
  const std::string error = SettingsError(args, parsed);
  line = error.empty() ? "" : "galvorine: " + error;
  return line.c_str();
}

// The FM chip emulators the page offers, for its choice.
extern "C" EMSCRIPTEN_KEEPALIVE const char* PageOplNames() {
  return OplBackendNames().data();
}

int main(int argc, char** argv) {
  ParsedOptions parsed;
  const std::string error = SettingsError(std::vector<std::string>(argv + 1, argv + argc), parsed);
  if (!error.empty()) UsageError(error);
  Options() = parsed.options;
  SelectOplBackend(Options().opl);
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

// galvorine: the intro, full screen with sound, or rendered offline to files.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "boards/opl_boards.h"
#include "chip/backends.h"
#include "chip/socket.h"
#include "console/printable.h"
#include "console/standard_descriptors.h"
#include "driver/demo.h"
#include "hosts/live.h"
#include "hosts/offline.h"
#include "hosts/options.h"
#include "hosts/signals.h"
#include "icon/logo_icon.h"
#include "machine/screen.h"
#include "machine/standard_output.h"

namespace {

constexpr int kUsageExitCode = 2;

// What is wrong in one line, and where to read more: the whole usage text would bury
// the one line that matters.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "galvorine: %s\n", PrintableText(message).c_str());
  std::fprintf(stderr, "Try 'galvorine --help' for more information.\n");
  return kUsageExitCode;
}

// The window's icon, drawn by the logo's own code (platform/icon/logo_icon.h), in
// the colors of its palette.
void GiveTheWindowTheLogoIcon() {
  constexpr int kIconSize = 64;
  const LogoIcon icon = DrawLogoIcon(kIconSize);
  std::vector<std::uint32_t> pixels(icon.pixels.size());
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    const std::uint8_t* rgb = &icon.palette[3 * icon.pixels[k]];
    pixels[k] = 0xFF000000u | std::uint32_t{ScaleDacToByte(rgb[0])} << 16 |
                std::uint32_t{ScaleDacToByte(rgb[1])} << 8 | ScaleDacToByte(rgb[2]);
  }
  SetLiveWindowIcon(icon.size, std::move(pixels));
}

// --help and --version: a text that does not arrive is a failure.
int PrintAndExit(const std::string& text) {
  WriteStandardOutput(text);
  if (!StandardOutputFailed()) return 0;
  std::fprintf(stderr, "galvorine: cannot write standard output: %s\n",
               StandardOutputError().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  KeepStandardDescriptorsOpen();
  ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  switch (parsed.verdict) {
    case OptionsVerdict::kHelp:
      return PrintAndExit(UsageText(OplBackendNames()));
    case OptionsVerdict::kVersion:
      return PrintAndExit(std::string("galvorine ") + GALVORINE_VERSION + "\n");
    case OptionsVerdict::kError:
      return UsageError(parsed.error);
    case OptionsVerdict::kRun:
      break;
  }
  Options() = parsed.options;
  std::string boardError;
  if (std::optional<BoardChoice> board = ParseBoardChoice(Options().opl, boardError)) {
    // A board plays in real time; a render runs on simulated time, into files.
    if (Options().offline()) {
      return UsageError("--opl " + Options().opl +
                        ": an offline render plays on no board; leave out --output to hear it");
    }
    PlayOnBoard(*board);
    // Recordings from the window still hear the default emulator.
    SelectOplBackend(PlatformOptions().opl);
  } else if (!boardError.empty()) {
    return UsageError(boardError);
  } else if (!SelectOplBackend(Options().opl)) {
    return UsageError("unknown FM chip emulator '" + Options().opl + "'; choose one of: " +
                      std::string(OplBackendNames()) + ", or a board: " + BoardChoiceNames());
  }
  InstallSignalHandlers();
  // The machine: a PC with the FM card in one of its slots.
  InsertOplSocket();

  if (Options().offline()) {
    std::string error;
    if (!StartOfflineRender(Options(), error)) {
      return error.empty() ? kUsageExitCode : UsageError(error);
    }
  } else {
    // Before the demo starts: the drawing uses the logo's tables and the screen,
    // and leaves them as at program start.
    GiveTheWindowTheLogoIcon();
    StartLiveHost();
  }
  RunDemo();
}

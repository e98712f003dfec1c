// Command-line options of the program. The demo itself takes none; these choose how
// the platform stands in for the PC (window or offline render, which FM emulator,
// how videos and captures are made).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "recorders/video_layout.h"

// Phase 1 (191 characters of message 1, three frames each) and one pass of the
// 553 characters of message 2.
constexpr long kDefaultOfflineFrames = 573 + 553 * 3;

// How the 320x200 screen is shaped in the window: 4:3 as the VGA's monitor showed it
// (pixels 1.2 times taller than wide), or with square pixels (16:10).
enum class PictureShape { kFourByThree, kSquarePixels };

struct PlatformOptions {
  bool window = false;  // --window: start in a window, not full screen
  int scale = 0;        // --scale N: a window of N times 320x240 (0: by the desktop)
  int windowWidth = 0;  // --window-size WxH: a window of that many pixels
  int windowHeight = 0;
  int display = 0;            // --display N: the display the window opens on, counted from 0
  bool pixelPerfect = false;  // --pixel-perfect: whole-pixel enlargement only
  PictureShape shape = PictureShape::kFourByThree;  // --square-pixels
  bool crt = false;                                 // --crt: drawn as a VGA monitor showed it
  int volume = 100;                                 // --volume PERCENT of the live sound, 0 to 100
  std::vector<std::string> outputs;  // --output: frames (%05d.png), NAME.wav, NAME.vgm
  long frames = -1;                  // --frames N (offline); -1: Phase 1 and one pass of message 2
  double clockStart = 12 * 3600.0;   // --clock HH:MM:SS (offline), seconds since midnight
  long escAt = -1;                   // --esc-at K (offline): Esc pressed during frame K
  std::string opl = "nuked";         // --opl NAME: nuked, mame, woody, none
  int videoWidth = 1600;             // --video-size WxH: videos and window recordings
  int videoHeight = 1200;
  int videoFps = 0;                                 // --video-fps N; 0: every frame at its own time
  VideoLayout videoLayout = VideoLayout::kPicture;  // --video-layout NAME
  bool quiet = false;      // --quiet: no progress line, summary or capture lines
  std::string captureDir;  // --capture-dir DIR (window): screenshots, recordings
  bool offline() const { return !outputs.empty(); }
  long framesToRender() const { return frames < 0 ? kDefaultOfflineFrames : frames; }
};

// The options in force for this run (defaults in tests).
PlatformOptions& Options();

// What the command line asks for. The FM emulator's name is checked by the chip,
// not here, so the list of names lives in one place.
enum class OptionsVerdict { kRun, kHelp, kVersion, kError };
struct ParsedOptions {
  OptionsVerdict verdict = OptionsVerdict::kRun;
  PlatformOptions options;
  std::string error;  // for kError: one sentence for the user, without the program's name
};

// The arguments after the program's name. Options take their value as the next
// argument or after '=' (--frames 10, --frames=10); --help and --version (-h, -V)
// act at once. --scale and --window-size start the demo in a window.
ParsedOptions ParseOptions(const std::vector<std::string>& args);

// Every option's long name, in the order --help lists them.
std::vector<std::string_view> OptionNames();

// The text of --help: every option, the FM emulators' names, and every key of the
// live window, the demo's and the host's.
std::string UsageText(std::string_view oplBackendNames);

// Command-line options of the program. The demo itself takes none; these choose how
// the platform stands in for the PC (window or offline render, which FM emulator,
// how videos and captures are made).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "recorders/video_layout.h"

// Phase 1 lasts 573 frames: 191 characters of message 1, three frames each (the
// 192nd is never shown). Phase 2 begins with the frame after them.
constexpr long kPhaseOneFrames = 191 * 3;
constexpr long kFirstFrameOfPhaseTwo = kPhaseOneFrames + 1;
// Phase 1 and one pass of the 553 characters of message 2.
constexpr long kDefaultOfflineFrames = kPhaseOneFrames + 553 * 3;
// The latest frame the live demo may start at: about three hours of it, which the
// frames before it run through in about a second before the window opens.
constexpr long kLatestStartFrame = 100000;

// How the 320x200 screen is shaped in the window: 4:3 as the VGA's monitor showed it
// (pixels 1.2 times taller than wide), or with square pixels (16:10).
enum class PictureShape { kFourByThree, kSquarePixels };

struct PlatformOptions {
  bool window = false;  // --window: start in a window, not full screen
  int scale = 0;        // --scale N: a window of N times 320x240 (0: by the desktop)
  int windowWidth = 0;  // --window-size WxH: a window of that many pixels
  int windowHeight = 0;
  int display = 0;  // --display N: the display the window opens on, counted from 0
  // Where the window stood when the demo last ended (its top-left corner on the desktop,
  // from the window's memory), taken when the window fits there whole; else it is centred.
  bool placed = false;
  int windowX = 0;
  int windowY = 0;
  bool resetWindow = false;   // --reset-window: start as at the first start, forgetting
  bool pixelPerfect = false;  // --pixel-perfect: whole-pixel enlargement only
  PictureShape shape = PictureShape::kFourByThree;  // --square-pixels
  bool crt = false;                                 // --crt: drawn as a VGA monitor showed it
  int volume = 100;                                 // --volume PERCENT of the live sound, 0 to 100
  bool osd = true;  // --no-osd: the level, pause and recording not shown over the picture
  std::vector<std::string> outputs;  // --output: frames (%05d.png), NAME.wav, NAME.vgm
  long frames = -1;                  // --frames N (offline); -1: Phase 1 and one pass of message 2
  double clockStart = 12 * 3600.0;   // --clock HH:MM:SS (offline), seconds since midnight
  bool clockGiven = false;           // --clock was given (the window takes it with --start-at)
  long startAt = 0;                  // --start-at N (window): the first frame shown; 0: none
  long escAt = -1;                   // --esc-at K (offline): Esc pressed during frame K
  std::string opl = "nuked";         // --opl NAME: nuked, mame, woody, none
  int videoWidth = 0;                // --video-size WxH, 0 by 0: each video kind's own
  int videoHeight = 0;
  int videoFps = 0;                                 // --video-fps N; 0: every frame at its own time
  VideoLayout videoLayout = VideoLayout::kPicture;  // --video-layout NAME
  bool quiet = false;      // --quiet: no progress line, summary or capture lines
  std::string captureDir;  // --capture-dir DIR (window): screenshots, recordings
  // The long name of every option on the command line, in its order: what it asks for
  // wins over what the window remembers.
  std::vector<std::string_view> given;
  bool gave(std::string_view name) const {
    for (std::string_view option : given) {
      if (option == name) return true;
    }
    return false;
  }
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

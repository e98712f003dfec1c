// The command line: a handful of options, parsed by hand so that every mistake gets
// a sentence of its own. One table holds each option's spelling, what it sets and its
// help; parsing and --help are loops over it.
#include "hosts/options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <tuple>
#include <utility>

#include "hosts/host_keys.h"
#include "recorders/video_kind.h"
#include "recorders/video_layout.h"
#include "recorders/video_picture.h"

PlatformOptions& Options() {
  static PlatformOptions options;
  return options;
}

namespace {

// The window's size: no smaller than the screen with square pixels, no larger than
// X11 and SDL take.
constexpr int kLeastWindowWidth = 320;
constexpr int kLeastWindowHeight = 200;
constexpr int kLargestWindowSide = 16384;
constexpr int kLargestScale = 50;
constexpr int kLargestDisplay = 63;
constexpr long kHighestVideoFps = 240;

std::optional<long> ParseCount(std::string_view text, long least) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end || value < least) return std::nullopt;
  return value;
}

// WIDTHxHEIGHT, each a whole number of pixels.
std::optional<std::pair<int, int>> ParseSize(std::string_view text) {
  std::size_t by = text.find('x');
  if (by == std::string_view::npos) return std::nullopt;
  std::optional<long> width = ParseCount(text.substr(0, by), kLeastWindowWidth);
  std::optional<long> height = ParseCount(text.substr(by + 1), kLeastWindowHeight);
  if (!width || !height || *width > kLargestWindowSide || *height > kLargestWindowSide) {
    return std::nullopt;
  }
  return std::pair{static_cast<int>(*width), static_cast<int>(*height)};
}

// HH:MM:SS, each field two digits, a time of day.
std::optional<double> ParseTimeOfDay(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  int fields[3];
  for (int k = 0; k < 3; ++k) {
    char high = text[3 * k];
    char low = text[3 * k + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
    fields[k] = (high - '0') * 10 + (low - '0');
  }
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) return std::nullopt;
  return fields[0] * 3600.0 + fields[1] * 60.0 + fields[2];
}

// Which runs an option is for. A video's option is taken offline only when one of
// the outputs is a video; the window takes it for its recordings.
enum class Applies { kEither, kOfflineOnly, kLiveOnly, kVideos };

// The groups of --help, in its order.
enum class Section { kWindow, kOffline, kVideos, kGeneral };
constexpr std::string_view kSectionHeadings[] = {
    "The live window:",
    "Offline render: no window, no sound card, simulated time, the same every run.",
    "Videos, offline and recorded from the window:",
    "",
};

// Sets an option from its value (empty for one that takes none). Gives the sentence
// for the user when the value is wrong, else nothing.
using Parser = std::string (*)(const std::string& value, ParsedOptions& into);

// One option: how it is written, which runs take it, what it sets, its lines in --help.
struct OptionRow {
  std::string_view name;
  std::string_view alias;  // the one-letter spelling, if any
  std::string_view value;  // the value's name in --help (N, WxH, ...); empty: takes none
  Applies applies;
  Section section;
  // What --help says after the name, each '\n' starting a line under the first. Filled
  // in there: {names} the FM emulators' names, {opl} the default one, {frames} the
  // default number of frames, {latest} and {phase2} the latest frame to start at and
  // the first of Phase 2.
  std::string_view help;
  Parser parse;
};

// Every option, in the order --help lists them.
constexpr OptionRow kOptions[] = {
    {"--window", "", "", Applies::kLiveOnly, Section::kWindow,
     "start in a window instead of full screen",
     [](const std::string&, ParsedOptions& into) -> std::string {
       into.options.window = true;
       return {};
     }},
    {"--scale", "", "N", Applies::kLiveOnly, Section::kWindow,
     "start in a window of N times 320x240 (N times 320x200\n"
     "with --square-pixels); the largest N that fits the display",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       std::optional<long> scale = ParseCount(value, 1);
       if (!scale || *scale > kLargestScale) {
         return "--scale takes a whole number from 1 to " + std::to_string(kLargestScale) +
                ", not '" + value + "'";
       }
       into.options.scale = static_cast<int>(*scale);
       into.options.windowWidth = into.options.windowHeight = 0;
       return {};
     }},
    {"--window-size", "", "WxH", Applies::kLiveOnly, Section::kWindow,
     "start in a window of W by H pixels, kept within the display",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       std::optional<std::pair<int, int>> size = ParseSize(value);
       if (!size) {
         return "--window-size takes WIDTHxHEIGHT in pixels, from 320x200 to " +
                std::to_string(kLargestWindowSide) + "x" + std::to_string(kLargestWindowSide) +
                ", not '" + value + "'";
       }
       std::tie(into.options.windowWidth, into.options.windowHeight) = *size;
       into.options.scale = 0;
       return {};
     }},
    {"--display", "", "N", Applies::kLiveOnly, Section::kWindow,
     "open on display N, counted from 0 (default 0, the first)",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       std::optional<long> display = ParseCount(value, 0);
       if (!display || *display > kLargestDisplay) {
         return "--display takes a display's number from 0 to " + std::to_string(kLargestDisplay) +
                ", not '" + value + "'";
       }
       into.options.display = static_cast<int>(*display);
       return {};
     }},
    {"--reset-window", "", "", Applies::kLiveOnly, Section::kWindow,
     "start afresh: forget the size, place, full screen or not,\n"
     "display, volume and whole pixels the window kept",
     [](const std::string&, ParsedOptions& into) -> std::string {
       into.options.resetWindow = true;
       return {};
     }},
    {"--pixel-perfect", "", "", Applies::kLiveOnly, Section::kWindow,
     "enlarge by whole pixels only, every pixel the same size,\n"
     "with black borders (the key F10 too)",
     [](const std::string&, ParsedOptions& into) -> std::string {
       into.options.pixelPerfect = true;
       return {};
     }},
    {"--square-pixels", "", "", Applies::kLiveOnly, Section::kWindow,
     "show 320x200 with square pixels (16:10) instead of 4:3",
     [](const std::string&, ParsedOptions& into) -> std::string {
       into.options.shape = PictureShape::kSquarePixels;
       return {};
     }},
    {"--crt", "", "", Applies::kLiveOnly, Section::kWindow,
     "drawn as a VGA monitor showed it: doubled lines with\n"
     "scanlines between them, a little blur, darker corners",
     [](const std::string&, ParsedOptions& into) -> std::string {
       into.options.crt = true;
       return {};
     }},
    {"--volume", "", "PERCENT", Applies::kLiveOnly, Section::kWindow,
     "the loudness of the sound, 0 to 100 (default 100)",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       std::optional<long> percent = ParseCount(value, 0);
       if (!percent || *percent > 100) {
         return "--volume takes a percentage from 0 to 100, not '" + value + "'";
       }
       into.options.volume = static_cast<int>(*percent);
       return {};
     }},
    {"--start-at", "", "N", Applies::kLiveOnly, Section::kWindow,
     "start at frame N, 1 to {latest}, or at phase2 (frame {phase2},\n"
     "the first of the second phase): the frames before it run\n"
     "unseen and unheard, the music's notes kept",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       if (value == "phase2") {
         into.options.startAt = kFirstFrameOfPhaseTwo;
         return {};
       }
       std::optional<long> frame = ParseCount(value, 1);
       if (!frame || *frame > kLatestStartFrame) {
         return "--start-at takes a frame number from 1 to " + std::to_string(kLatestStartFrame) +
                " or phase2, not '" + value + "'";
       }
       into.options.startAt = *frame;
       return {};
     }},
    {"--no-osd", "", "", Applies::kLiveOnly, Section::kWindow,
     "show the sound's level, pause and recording in the title\n"
     "only, never over the picture",
     [](const std::string&, ParsedOptions& into) -> std::string {
       into.options.osd = false;
       return {};
     }},
    // The name is checked by the chip, which holds the list of emulators, and by the
    // boards, which know their own.
    {"--opl", "", "NAME", Applies::kEither, Section::kWindow,
     "the FM chip emulator: {names}\n"
     "(default {opl}; none: no chip, silent); or, live, a real\n"
     "board on a serial port: retrowave:DEVICE,\n"
     "opl2board:DEVICE or opl3duo:DEVICE (no sound card then)",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       into.options.opl = value;
       return {};
     }},
    // The window's, but refused offline in words of its own (in ParseOptions).
    {"--capture-dir", "", "DIR", Applies::kEither, Section::kWindow,
     "where the window's screenshots and videos go (default\n"
     "$XDG_PICTURES_DIR/GALVORINE, else ~/Pictures/GALVORINE)",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       if (value.empty()) return "--capture-dir needs a folder";
       into.options.captureDir = value;
       return {};
     }},
    // Any run: given at all, it makes the run an offline render.
    {"--output", "", "FILE", Applies::kEither, Section::kOffline,
     "what to write, by the name; may be given several times:\n"
     "  a pattern with %d such as frames/%05d.png: one PNG\n"
     "    per frame, numbered from 1\n"
     "  NAME.png: the last frame only\n"
     "  NAME.wav: the sound, 16-bit stereo\n"
     "  a pattern with %d such as voice%d.wav: each of the five\n"
     "    voices alone, numbered 0 to 4 as in the song\n"
     "  NAME.vgm: every FM chip register write, VGM 1.51\n"
     "  NAME.vgz: the same gzip-compressed\n"
     "  NAME.mp4: video, H.264 and AAC, for players and sites\n"
     "  NAME.mkv: lossless video, H.264 (RGB) and FLAC\n"
     "  NAME.webm: video, VP9 and Opus",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       if (value.empty()) return "--output needs a file name";
       into.options.outputs.push_back(value);
       return {};
     }},
    {"--frames", "", "N", Applies::kOfflineOnly, Section::kOffline,
     "stop after N frames (default {frames}: the first message\n"
     "and one pass of the second)",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       std::optional<long> count = ParseCount(value, 0);
       if (!count) return "--frames takes a whole number of frames, not '" + value + "'";
       if (*count == 0) return "--frames 0 would render nothing; give 1 or more";
       into.options.frames = *count;
       return {};
     }},
    // The window's too with --start-at (in ParseOptions): the frames skipped then are
    // those of a render started at the same time of day.
    {"--clock", "", "HH:MM:SS", Applies::kEither, Section::kOffline,
     "the time of day the render starts at (default 12:00:00);\n"
     "with --start-at, the window's frame 1 (default: now)",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       std::optional<double> start = ParseTimeOfDay(value);
       if (!start) return "--clock takes a time of day as HH:MM:SS, not '" + value + "'";
       into.options.clockStart = *start;
       into.options.clockGiven = true;
       return {};
     }},
    {"--esc-at", "", "K", Applies::kOfflineOnly, Section::kOffline, "press Esc during frame K",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       std::optional<long> frame = ParseCount(value, 1);
       if (!frame) return "--esc-at takes a frame number from 1 on, not '" + value + "'";
       into.options.escAt = *frame;
       return {};
     }},
    {"--video-size", "", "WxH", Applies::kVideos, Section::kVideos,
     "the picture size, a whole multiple of 320x200 each way,\n"
     "always shown at 4:3 (default 3200x2400 for MP4 and WebM,\n"
     "whose colour comes in 2x2 blocks, so they want even\n"
     "multiples; 1600x1200 for MKV and window recordings)",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       VideoSize size;
       std::string error;
       if (!ParseVideoSize(value, size, error)) return error;
       into.options.videoWidth = size.width;
       into.options.videoHeight = size.height;
       return {};
     }},
    {"--video-fps", "", "N", Applies::kVideos, Section::kVideos,
     "N frames a second, each frame held for as long as it was\n"
     "shown (default: every frame at its own time, 2 or 3\n"
     "ticks of the BIOS clock apart)",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       std::optional<long> fps = ParseCount(value, 1);
       if (!fps || *fps > kHighestVideoFps) {
         return "--video-fps takes a whole number of frames a second from 1 to " +
                std::to_string(kHighestVideoFps) + ", not '" + value + "'";
       }
       into.options.videoFps = static_cast<int>(*fps);
       return {};
     }},
    {"--video-layout", "", "NAME", Applies::kVideos, Section::kVideos,
     "picture: the screen alone (default); scope: the screen\n"
     "over an oscilloscope of each of the five voices, in a\n"
     "frame a fifth larger each way (3840x2880 for 3200x2400)",
     [](const std::string& value, ParsedOptions& into) -> std::string {
       std::string error;
       if (!ParseVideoLayout(value, into.options.videoLayout, error)) return error;
       return {};
     }},
    {"--quiet", "", "", Applies::kEither, Section::kGeneral,
     "no progress line, summary or capture messages",
     [](const std::string&, ParsedOptions& into) -> std::string {
       into.options.quiet = true;
       return {};
     }},
    // --help and --version act at once: what follows them is not read.
    {"--help", "-h", "", Applies::kEither, Section::kGeneral, "show this help and exit",
     [](const std::string&, ParsedOptions& into) -> std::string {
       into.verdict = OptionsVerdict::kHelp;
       return {};
     }},
    {"--version", "-V", "", Applies::kEither, Section::kGeneral, "show the version and exit",
     [](const std::string&, ParsedOptions& into) -> std::string {
       into.verdict = OptionsVerdict::kVersion;
       return {};
     }},
};

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// The long name of a one-letter spelling (-h: --help), else the argument as it is.
std::string_view LongName(std::string_view arg) {
  for (const OptionRow& option : kOptions) {
    if (!option.alias.empty() && option.alias == arg) return option.name;
  }
  return arg;
}

ParsedOptions Failure(std::string message) {
  ParsedOptions result;
  result.verdict = OptionsVerdict::kError;
  result.error = std::move(message);
  return result;
}

}  // namespace

std::vector<std::string_view> OptionNames() {
  std::vector<std::string_view> names;
  for (const OptionRow& option : kOptions) names.push_back(option.name);
  return names;
}

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions result;
  PlatformOptions& options = result.options;
  std::string offlineOnlyName;  // the last option given that only an offline render takes
  std::string videoOptionName;  // the last option given that shapes videos
  std::string liveOnlyName;     // the last option given that only the live window takes

  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string_view arg = LongName(args[k]);
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-') {
      return Failure("unknown option '" + std::string(arg) + "'");
    }
    if (arg.size() < 3 || arg.substr(0, 2) != "--") {
      return Failure("unexpected argument '" + std::string(arg) + "'");
    }
    std::string_view name = arg;
    std::optional<std::string> inlineValue;
    if (std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      inlineValue = std::string(arg.substr(equals + 1));
    }

    const OptionRow* option = FindOption(name);
    if (option == nullptr) return Failure("unknown option '" + std::string(name) + "'");
    const bool takesValue = !option->value.empty();
    if (!takesValue && inlineValue) return Failure(std::string(name) + " takes no value");

    std::string value;
    if (takesValue) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (k + 1 < args.size()) {
        value = args[++k];
      } else {
        return Failure(std::string(name) + " needs a value");
      }
    }

    if (std::string error = option->parse(value, result); !error.empty()) {
      return Failure(std::move(error));
    }
    if (result.verdict != OptionsVerdict::kRun) return result;
    options.given.push_back(option->name);
    if (option->applies == Applies::kOfflineOnly) offlineOnlyName = name;
    if (option->applies == Applies::kLiveOnly) liveOnlyName = name;
    if (option->applies == Applies::kVideos) videoOptionName = name;
  }

  if (!options.offline() && !offlineOnlyName.empty()) {
    return Failure(offlineOnlyName + " only applies to an offline render (--output)");
  }
  if (!options.offline() && options.clockGiven && options.startAt == 0) {
    return Failure("--clock only applies to an offline render (--output) or with --start-at");
  }
  if (options.offline() && !liveOnlyName.empty()) {
    return Failure(liveOnlyName + " does not apply to an offline render (--output)");
  }
  if (options.offline() && !options.captureDir.empty()) {
    return Failure(
        "--capture-dir only applies to the window; an offline render writes its --output");
  }
  if (options.offline() && !videoOptionName.empty()) {
    bool anyVideo = false;
    for (const std::string& output : options.outputs) anyVideo |= VideoKindOf(output).has_value();
    if (!anyVideo) {
      return Failure(videoOptionName +
                     " only applies to a video (--output NAME.mp4, .mkv or "
                     ".webm) or to recordings from the window");
    }
  }
  if (std::string error;
      !VideoFrameFits({options.videoWidth, options.videoHeight}, options.videoLayout, error)) {
    return Failure(std::move(error));
  }
  // A size asked for is a window's size.
  if (options.scale > 0 || options.windowWidth > 0) options.window = true;
  // Esc in a frame that is never rendered would be ignored without a word.
  if (options.escAt > options.framesToRender()) {
    return Failure("--esc-at " + std::to_string(options.escAt) + " is past the last frame, " +
                   std::to_string(options.framesToRender()) +
                   (options.frames < 0 ? " by default" : " of --frames"));
  }
  return result;
}

namespace {

// The column where every option's help starts, under and after its name.
constexpr std::size_t kHelpColumn = 20;

// An option's help with the facts known only when --help is shown filled in.
std::string FilledIn(std::string_view help, std::string_view oplBackendNames) {
  const std::pair<std::string_view, std::string> facts[] = {
      {"{names}", std::string(oplBackendNames)},
      {"{opl}", PlatformOptions().opl},
      {"{frames}", std::to_string(kDefaultOfflineFrames)},
      {"{latest}", std::to_string(kLatestStartFrame)},
      {"{phase2}", std::to_string(kFirstFrameOfPhaseTwo)},
  };
  std::string text(help);
  for (const auto& [mark, fact] : facts) {
    if (std::size_t at = text.find(mark); at != std::string::npos) {
      text.replace(at, mark.size(), fact);
    }
  }
  return text;
}

// "  -h, --name VALUE  what it does", its later lines under the first.
void AppendOption(std::string& text, const OptionRow& option, std::string_view oplBackendNames) {
  std::string line = "  ";
  if (!option.alias.empty()) line.append(option.alias).append(", ");
  line += option.name;
  if (!option.value.empty()) line.append(" ").append(option.value);
  if (line.size() < kHelpColumn) {
    line.append(kHelpColumn - line.size(), ' ');
  } else {
    // A name and value too long for the column: the help starts on the next line.
    line.append("\n").append(kHelpColumn, ' ');
  }
  for (char c : FilledIn(option.help, oplBackendNames)) {
    line += c;
    if (c == '\n') line.append(kHelpColumn, ' ');
  }
  text += line;
  text += '\n';
}

// "  KEYS   what it does", the keys in a column as wide as the widest.
void AppendKeys(std::string& text, std::span<const KeyHelp> keys) {
  std::size_t width = 0;
  for (const KeyHelp& key : keys) width = std::max(width, std::string_view(key.keys).size());
  for (const KeyHelp& key : keys) {
    std::string_view name = key.keys;
    text += "  ";
    text += name;
    text.append(width + 2 - name.size(), ' ');
    text += key.effect;
    text += '\n';
  }
}

}  // namespace

std::string UsageText(std::string_view oplBackendNames) {
  std::string text =
      "Usage: galvorine [OPTION]...\n"
      "GALVORINE, a real-time intro on an emulated VGA screen and OPL2 FM chip.\n"
      "It plays the song breath.MTP and breath.MTI from the current folder, or else\n"
      "from the folder it was installed with. With no option it runs full screen\n"
      "with sound until Esc (or the window is closed).\n";
  for (std::size_t section = 0; section < std::size(kSectionHeadings); ++section) {
    text += '\n';
    if (!kSectionHeadings[section].empty()) text.append(kSectionHeadings[section]).append("\n");
    for (const OptionRow& option : kOptions) {
      if (static_cast<std::size_t>(option.section) == section) {
        AppendOption(text, option, oplBackendNames);
      }
    }
  }
  text += "\nKeys of the demo:\n";
  AppendKeys(text, DemoKeysHelp());
  text += "\nKeys of the window (never passed to the demo):\n";
  AppendKeys(text, HostKeysHelp());
  return text;
}

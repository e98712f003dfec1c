// The command line: a handful of options, parsed by hand so that every mistake gets
// a sentence of its own.
#include "hosts/options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <tuple>
#include <utility>

#include "hosts/host_keys.h"
#include "recorders/video_kind.h"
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

// Every option: whether it takes a value, and which runs it is for.
enum class Applies { kEither, kOfflineOnly, kLiveOnly };
struct OptionInfo {
  std::string_view name;
  bool takesValue;
  Applies applies;
};
constexpr OptionInfo kOptions[] = {
    {"--help", false, Applies::kEither},
    {"--version", false, Applies::kEither},
    {"--output", true, Applies::kEither},
    {"--opl", true, Applies::kEither},
    {"--quiet", false, Applies::kEither},
    // Videos offline, and recordings from the window.
    {"--video-size", true, Applies::kEither},
    {"--video-fps", true, Applies::kEither},
    // The window's, but refused offline in words of its own (below).
    {"--capture-dir", true, Applies::kEither},
    {"--frames", true, Applies::kOfflineOnly},
    {"--clock", true, Applies::kOfflineOnly},
    {"--esc-at", true, Applies::kOfflineOnly},
    {"--window", false, Applies::kLiveOnly},
    {"--scale", true, Applies::kLiveOnly},
    {"--window-size", true, Applies::kLiveOnly},
    {"--pixel-perfect", false, Applies::kLiveOnly},
    {"--square-pixels", false, Applies::kLiveOnly},
    {"--crt", false, Applies::kLiveOnly},
    {"--volume", true, Applies::kLiveOnly},
};

const OptionInfo* FindOption(std::string_view name) {
  for (const OptionInfo& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

ParsedOptions Failure(std::string message) {
  ParsedOptions result;
  result.verdict = OptionsVerdict::kError;
  result.error = std::move(message);
  return result;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions result;
  PlatformOptions& options = result.options;
  std::string offlineOnlyName;  // the last option given that only an offline render takes
  std::string videoOptionName;  // the last option given that shapes videos
  std::string liveOnlyName;     // the last option given that only the live window takes

  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string_view arg = args[k];
    if (arg == "-h") arg = "--help";
    if (arg == "-V") arg = "--version";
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

    const OptionInfo* option = FindOption(name);
    if (option == nullptr) return Failure("unknown option '" + std::string(name) + "'");
    const bool takesValue = option->takesValue;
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

    if (name == "--help") {
      result.verdict = OptionsVerdict::kHelp;
      return result;
    }
    if (name == "--version") {
      result.verdict = OptionsVerdict::kVersion;
      return result;
    }
    if (name == "--window") {
      options.window = true;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else if (name == "--video-size") {
      VideoSize size;
      std::string error;
      if (!ParseVideoSize(value, size, error)) return Failure(error);
      options.videoWidth = size.width;
      options.videoHeight = size.height;
      videoOptionName = name;
    } else if (name == "--video-fps") {
      std::optional<long> fps = ParseCount(value, 1);
      if (!fps || *fps > kHighestVideoFps) {
        return Failure("--video-fps takes a whole number of frames a second from 1 to " +
                       std::to_string(kHighestVideoFps) + ", not '" + value + "'");
      }
      options.videoFps = static_cast<int>(*fps);
      videoOptionName = name;
    } else if (name == "--capture-dir") {
      if (value.empty()) return Failure("--capture-dir needs a folder");
      options.captureDir = value;
    } else if (name == "--output") {
      if (value.empty()) return Failure("--output needs a file name");
      options.outputs.push_back(value);
    } else if (name == "--opl") {
      options.opl = value;
    } else if (name == "--frames") {
      std::optional<long> count = ParseCount(value, 0);
      if (!count) return Failure("--frames takes a whole number of frames, not '" + value + "'");
      if (*count == 0) return Failure("--frames 0 would render nothing; give 1 or more");
      options.frames = *count;
    } else if (name == "--esc-at") {
      std::optional<long> frame = ParseCount(value, 1);
      if (!frame) return Failure("--esc-at takes a frame number from 1 on, not '" + value + "'");
      options.escAt = *frame;
    } else if (name == "--clock") {
      std::optional<double> start = ParseTimeOfDay(value);
      if (!start) return Failure("--clock takes a time of day as HH:MM:SS, not '" + value + "'");
      options.clockStart = *start;
    } else if (name == "--scale") {
      std::optional<long> scale = ParseCount(value, 1);
      if (!scale || *scale > kLargestScale) {
        return Failure("--scale takes a whole number from 1 to " + std::to_string(kLargestScale) +
                       ", not '" + value + "'");
      }
      options.scale = static_cast<int>(*scale);
      options.windowWidth = options.windowHeight = 0;
    } else if (name == "--window-size") {
      std::optional<std::pair<int, int>> size = ParseSize(value);
      if (!size) {
        return Failure("--window-size takes WIDTHxHEIGHT in pixels, from 320x200 to " +
                       std::to_string(kLargestWindowSide) + "x" +
                       std::to_string(kLargestWindowSide) + ", not '" + value + "'");
      }
      std::tie(options.windowWidth, options.windowHeight) = *size;
      options.scale = 0;
    } else if (name == "--volume") {
      std::optional<long> percent = ParseCount(value, 0);
      if (!percent || *percent > 100) {
        return Failure("--volume takes a percentage from 0 to 100, not '" + value + "'");
      }
      options.volume = static_cast<int>(*percent);
    } else if (name == "--pixel-perfect") {
      options.pixelPerfect = true;
    } else if (name == "--square-pixels") {
      options.shape = PictureShape::kSquarePixels;
    } else if (name == "--crt") {
      options.crt = true;
    }
    if (option->applies == Applies::kOfflineOnly) offlineOnlyName = name;
    if (option->applies == Applies::kLiveOnly) liveOnlyName = name;
  }

  if (!options.offline() && !offlineOnlyName.empty()) {
    return Failure(offlineOnlyName + " only applies to an offline render (--output)");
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
      "with sound until Esc (or the window is closed).\n"
      "\n"
      "The live window:\n"
      "  --window          start in a window instead of full screen\n"
      "  --scale N         start in a window of N times 320x240 (N times 320x200\n"
      "                    with --square-pixels)\n"
      "  --window-size WxH start in a window of W by H pixels\n"
      "  --pixel-perfect   enlarge by whole pixels only, every pixel the same size,\n"
      "                    with black borders (the key F10 too)\n"
      "  --square-pixels   show 320x200 with square pixels (16:10) instead of 4:3\n"
      "  --crt             drawn as a VGA monitor showed it: doubled lines with\n"
      "                    scanlines between them, a little blur, darker corners\n"
      "  --volume PERCENT  the loudness of the sound, 0 to 100 (default 100)\n"
      "  --opl NAME        the FM chip emulator: ";
  text += oplBackendNames;
  text +=
      "\n"
      "                    (default ";
  text += PlatformOptions().opl;
  text +=
      "; none: no chip, silent)\n"
      "  --capture-dir DIR where the window's screenshots and videos go (default\n"
      "                    $XDG_PICTURES_DIR/GALVORINE, else ~/Pictures/GALVORINE)\n"
      "\n"
      "Offline render: no window, no sound card, simulated time, the same every run.\n"
      "  --output FILE     what to write, by the name; may be given several times:\n"
      "                      a pattern with %d such as frames/%05d.png: one PNG\n"
      "                        per frame, numbered from 1\n"
      "                      NAME.png: the last frame only\n"
      "                      NAME.wav: the sound, 16-bit stereo\n"
      "                      a pattern with %d such as voice%d.wav: each of the five\n"
      "                        voices alone, numbered 0 to 4 as in the song\n"
      "                      NAME.vgm: every FM chip register write, VGM 1.51\n"
      "                      NAME.mp4: video, H.264 and AAC, for players and sites\n"
      "                      NAME.mkv: lossless video, H.264 (RGB) and FLAC\n"
      "                      NAME.webm: video, VP9 and Opus\n"
      "  --frames N        stop after N frames (default ";
  text += std::to_string(kDefaultOfflineFrames);
  text +=
      ": the first message\n"
      "                    and one pass of the second)\n"
      "  --clock HH:MM:SS  the time of day the render starts at (default 12:00:00)\n"
      "  --esc-at K        press Esc during frame K\n"
      "\n"
      "Videos, offline and recorded from the window:\n"
      "  --video-size WxH  the picture size, a whole multiple of 320x200 each way\n"
      "                    (default 1600x1200); always shown at 4:3\n"
      "  --video-fps N     N frames a second, each frame held for as long as it was\n"
      "                    shown (default: every frame at its own time, 2 or 3\n"
      "                    ticks of the BIOS clock apart)\n"
      "\n"
      "  --quiet           no progress line, summary or capture messages\n"
      "  -h, --help        show this help and exit\n"
      "  -V, --version     show the version and exit\n"
      "\n"
      "Keys of the demo:\n";
  AppendKeys(text, DemoKeysHelp());
  text += "\nKeys of the window (never passed to the demo):\n";
  AppendKeys(text, HostKeysHelp());
  return text;
}

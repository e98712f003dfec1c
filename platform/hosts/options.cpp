// The command line: a handful of options, parsed by hand so that every mistake gets
// a sentence of its own.
#include "hosts/options.h"

#include <charconv>
#include <optional>

#include "recorders/video_kind.h"
#include "recorders/video_picture.h"

PlatformOptions& Options() {
  static PlatformOptions options;
  return options;
}

namespace {

constexpr long kHighestVideoFps = 240;

std::optional<long> ParseCount(std::string_view text, long least) {
  long value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end || value < least) return std::nullopt;
  return value;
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

  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string_view arg = args[k];
    if (arg.size() < 3 || arg.substr(0, 2) != "--") {
      return Failure("unexpected argument '" + std::string(arg) + "'");
    }
    std::string_view name = arg;
    std::optional<std::string> inlineValue;
    if (std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      inlineValue = std::string(arg.substr(equals + 1));
    }

    bool takesValue = name == "--output" || name == "--frames" || name == "--clock" ||
                      name == "--esc-at" || name == "--opl" || name == "--video-size" ||
                      name == "--video-fps" || name == "--capture-dir";
    bool isFlag =
        name == "--window" || name == "--help" || name == "--version" || name == "--quiet";
    if (!takesValue && !isFlag) return Failure("unknown option '" + std::string(name) + "'");
    if (isFlag && inlineValue) return Failure(std::string(name) + " takes no value");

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
    }
    if (name == "--frames" || name == "--esc-at" || name == "--clock") offlineOnlyName = name;
  }

  if (!options.offline() && !offlineOnlyName.empty()) {
    return Failure(offlineOnlyName + " only applies to an offline render (--output)");
  }
  if (options.offline() && options.window) {
    return Failure("--window does not apply to an offline render (--output)");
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
  // Esc in a frame that is never rendered would be ignored without a word.
  if (options.escAt > options.framesToRender()) {
    return Failure("--esc-at " + std::to_string(options.escAt) + " is past the last frame, " +
                   std::to_string(options.framesToRender()) +
                   (options.frames < 0 ? " by default" : " of --frames"));
  }
  return result;
}

std::string UsageText(std::string_view oplBackendNames) {
  std::string text =
      "Usage: galvorine [OPTION]...\n"
      "GALVORINE, a real-time intro on an emulated VGA screen and OPL2 FM chip.\n"
      "It plays the song breath.MTP and breath.MTI from the current folder, or else\n"
      "from the folder it was installed with. With no option it runs full screen\n"
      "with sound until Esc (or the window is closed).\n"
      "\n"
      "Keys of the window (the demo never sees them):\n"
      "  Alt+Enter, F11          full screen or a window\n"
      "  F12, PrintScreen, Ctrl+F5\n"
      "                          save the screen as a 320x200 PNG in the capture folder\n"
      "  Ctrl+F6, Ctrl+Alt+F5    start or stop recording what is shown and heard as a\n"
      "                          lossless video (MKV) in the capture folder\n"
      "\n"
      "  --window          start in a window instead of full screen\n"
      "  --opl NAME        the FM chip emulator: ";
  text += oplBackendNames;
  text +=
      "\n"
      "                    (default ";
  text += PlatformOptions().opl;
  text +=
      "; none: no chip, silent)\n"
      "  --capture-dir DIR the capture folder (default $XDG_PICTURES_DIR/GALVORINE,\n"
      "                    else ~/Pictures/GALVORINE)\n"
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
      "  --help            show this help and exit\n"
      "  --version         show the version and exit\n";
  return text;
}

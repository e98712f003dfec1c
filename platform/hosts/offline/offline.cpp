#include "hosts/offline.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "chip/chip_reports.h"
#include "chip/socket.h"
#include "console/printable.h"
#include "hosts/shared_operations_internal.h"
#include "hosts/signals_internal.h"
#include "machine/host.h"
#include "machine/keys.h"
#include "machine/program_end.h"
#include "machine/screen.h"
#include "machine/timeline.h"
#include "pc/display.h"
#include "pc/end_program.h"
#include "recorders/chip_recordings.h"
#include "recorders/output_claims.h"
#include "recorders/output_files.h"
#include "recorders/png_frames.h"
#include "recorders/png_writer.h"
#include "recorders/vgz.h"
#include "recorders/video_kind.h"
#include "recorders/video_recording.h"
#include "render_progress_internal.h"

namespace {

std::vector<OutputPlan> Plans;
std::vector<FramePattern> FramePatterns;
std::vector<std::string> LastFramePaths;  // PNG names without a frame number
std::unique_ptr<PngFrameWriter> Pngs;     // the numbered frames, written beside the loop
std::vector<std::shared_ptr<VideoRecording>> Videos;
bool PngFailureReported = false;
long LastFrame = 0;
long EscFrame = -1;
long FrameNumber = 0;
// The latest frame as it was ready, for the last-frame PNGs whenever the run ends:
// by then the screen may be in text mode or half drawn.
ScreenMemory LatestPixels{};
PaletteMemory LatestPalette{};
bool LatestWritten = false;

// Back to no render: no frames to write, nothing counted.
void ResetOfflineRender() {
  Plans.clear();
  Pngs.reset();
  Videos.clear();
  PngFailureReported = false;
  FramePatterns.clear();
  LastFramePaths.clear();
  LastFrame = 0;
  EscFrame = -1;
  FrameNumber = 0;
  LatestWritten = false;
}

// A line "galvorine: <text>" on standard error, in place of the progress line.
void ReportOutputProblem(const std::string& text) {
  EraseRenderProgress();
  std::fprintf(stderr, "galvorine: %s\n", PrintableText(text).c_str());
}

// The folder must exist and take new files.
bool CheckFolder(std::string_view given, const std::string& folder, std::string& error) {
  struct stat status;
  if (stat(folder.c_str(), &status) != 0) {
    error = "--output " + Quoted(given) + ": folder " + Quoted(folder) + " does not exist";
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    error = "--output " + Quoted(given) + ": " + Quoted(folder) + " is not a folder";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "--output " + Quoted(given) + ": cannot write into folder " + Quoted(folder) + ": " +
            std::strerror(errno);
    return false;
  }
  return true;
}

// A '%' that is not part of "%%": the start of a conversion.
bool HasConversion(std::string_view name) {
  for (std::size_t k = 0; k < name.size(); ++k) {
    if (name[k] != '%') continue;
    if (k + 1 < name.size() && name[k + 1] == '%') {
      ++k;
    } else {
      return true;
    }
  }
  return false;
}

std::string NameInFolder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The one spelling of the file an output names, so that out/a.wav, out/./a.wav and a
// link to it are seen to be one file: its folder resolved, then its name (resolved
// too when it is a link that leads somewhere).
std::string ResolvedPlace(const std::string& folder, const std::string& name) {
  char resolved[PATH_MAX];
  std::string path = folder + "/" + NameInFolder(name);
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  if (realpath(folder.c_str(), resolved) != nullptr)
    return std::string(resolved) + "/" + NameInFolder(name);
  return path;
}

// Where an output's files lie, to compare outputs as the files they name: a folder
// (resolved) and in it one name, or the names a pattern gives from first to last.
struct Place {
  std::string folder;
  std::string name;
  std::optional<FramePattern> pattern;  // its prefix without the folder
  long first = 0;
  long last = 0;
};

Place PlaceOf(const OutputPlan& plan, long lastFrame) {
  Place place;
  if (plan.kind != OutputKind::kFrames && plan.kind != OutputKind::kVoices) {
    const std::string resolved = ResolvedPlace(FolderOf(plan.path), plan.path);
    place.folder = FolderOf(resolved);
    place.name = NameInFolder(resolved);
    return place;
  }
  const std::string folder = FolderOf(plan.pattern.prefix);
  char resolved[PATH_MAX];
  place.folder = realpath(folder.c_str(), resolved) != nullptr ? resolved : folder;
  place.pattern = plan.pattern;
  place.pattern->prefix = NameInFolder(plan.pattern.prefix);
  if (plan.kind == OutputKind::kFrames) {
    place.first = 1;
    place.last = lastFrame;
  } else {
    place.last = kVoiceCount - 1;
  }
  return place;
}

bool Gives(const Place& place, const std::string& name) {
  const std::optional<long> number = place.pattern->NumberOf(name);
  return number && *number >= place.first && *number <= place.last;
}

// A name in their folder that both places give, if there is one. Two patterns are
// compared over the numbers of the one with fewer: at most the frames rendered,
// a ten-thousandth of the time rendering them takes.
std::optional<std::string> SharedName(const Place& a, const Place& b) {
  if (a.folder != b.folder) return std::nullopt;
  if (!a.pattern && !b.pattern) {
    if (a.name == b.name) return a.name;
    return std::nullopt;
  }
  if (!a.pattern) {
    if (Gives(b, a.name)) return a.name;
    return std::nullopt;
  }
  if (!b.pattern) return SharedName(b, a);
  const bool aFewer = a.last - a.first <= b.last - b.first;
  const Place& few = aFewer ? a : b;
  const Place& other = aFewer ? b : a;
  for (long n = few.first; n <= few.last; ++n) {
    std::string name = few.pattern->NameOf(n);
    if (Gives(other, name)) return name;
  }
  return std::nullopt;
}

// The longest name an output gives (a pattern's widest number is its last), each
// part no longer than its file system takes and the whole, with the temporary
// name that every file is first written under, no longer than a path may be.
bool CheckLength(const OutputPlan& plan, long lastFrame, std::string& error) {
  constexpr std::size_t kTemporaryAdds = std::string_view("..XXXXXX").size();
  std::string longest = plan.path;
  if (plan.kind == OutputKind::kFrames) longest = plan.pattern.NameOf(lastFrame);
  if (plan.kind == OutputKind::kVoices) longest = plan.pattern.NameOf(kVoiceCount - 1);
  if (longest.size() + kTemporaryAdds >= PATH_MAX) {
    error = "--output " + Quoted(plan.path) + ": its path is " + std::to_string(longest.size()) +
            " bytes long, more than the system takes (" +
            std::to_string(PATH_MAX - 1 - kTemporaryAdds) + ")";
    return false;
  }
  const std::string folder = FolderOf(longest);
  const long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t nameMax = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
  for (std::size_t from = 0; from <= longest.size();) {
    std::size_t to = longest.find('/', from);
    if (to == std::string::npos) to = longest.size();
    if (to - from > nameMax) {
      error = "--output " + Quoted(plan.path) + ": " + Quoted(longest.substr(from, to - from)) +
              " is " + std::to_string(to - from) +
              " bytes long, more than a file name may be here (" + std::to_string(nameMax) + ")";
      return false;
    }
    from = to + 1;
  }
  return true;
}

// Sorts one --output by its name; false with the sentence in error.
bool SortOutput(const std::string& name, OutputPlan& plan, std::string& error) {
  plan = {OutputKind::kFrames, name, {}};
  const std::optional<FramePattern> pattern = ParseFramePattern(name);
  if (!pattern && HasConversion(name) && EndsWithIgnoringCase(name, ".png")) {
    error = "--output " + Quoted(name) +
            ": a frame name holds one number, as %d or %05d (%% for a % sign)";
    return false;
  }
  if (pattern) {
    if (EndsWithIgnoringCase(name, ".wav")) {
      plan.kind = OutputKind::kVoices;
    } else if (!EndsWithIgnoringCase(name, ".png")) {
      error = "--output " + Quoted(name) +
              ": a numbered name is for PNG frames (frames/%05d.png) or for the voices' "
              "WAVs (voice%d.wav)";
      return false;
    }
    if (pattern->suffix.find('/') != std::string::npos) {
      error = "--output " + Quoted(name) +
              (plan.kind == OutputKind::kFrames ? ": the frame number belongs in the file's name"
                                                : ": the voice number belongs in the file's name");
      return false;
    }
    plan.pattern = *pattern;
  } else if (EndsWithIgnoringCase(name, ".png")) {
    plan.kind = OutputKind::kLastFrame;
  } else if (EndsWithIgnoringCase(name, ".wav")) {
    plan.kind = OutputKind::kWav;
  } else if (EndsWithIgnoringCase(name, ".vgm") || IsVgzName(name)) {
    plan.kind = OutputKind::kVgm;
  } else if (VideoKindOf(name)) {
    plan.kind = OutputKind::kVideo;
  } else {
    error = "--output " + Quoted(name) +
            ": unknown kind of output; name frames like frames/%05d.png, sound NAME.wav, "
            "voices voice%d.wav, chip writes NAME.vgm or NAME.vgz, videos NAME.mp4, NAME.mkv or "
            "NAME.webm";
    return false;
  }
  return true;
}

// Every file of the plan locked for this run, the recordings staged until the first
// frame (output_claims.h). False with the sentence in error, nothing claimed.
bool ClaimOutputs(const std::vector<OutputPlan>& plans, std::string& error) {
  bool ok = true;
  for (const OutputPlan& plan : plans) {
    switch (plan.kind) {
      case OutputKind::kFrames:
        ok = ClaimOutput(plan.pattern.NameOf(1), Claim::kInPlace, error);
        break;
      case OutputKind::kLastFrame:
        ok = ClaimOutput(plan.path, Claim::kInPlace, error);
        break;
      case OutputKind::kVoices:
        for (int voice = 0; voice < kVoiceCount && ok; ++voice)
          ok = ClaimOutput(plan.pattern.NameOf(voice), Claim::kStaged, error);
        break;
      default:
        ok = ClaimOutput(plan.path, Claim::kStaged, error);
        break;
    }
    if (!ok) break;
  }
  if (!ok) ReleaseClaimedOutputs();
  return ok;
}

}  // namespace

std::string FramePattern::NameOf(long frame) const {
  std::string digits = std::to_string(frame);
  std::string padding;
  if (static_cast<int>(digits.size()) < width) {
    padding.assign(static_cast<std::size_t>(width) - digits.size(), zeroPad ? '0' : ' ');
  }
  return prefix + padding + digits + suffix;
}

std::optional<long> FramePattern::NumberOf(std::string_view name) const {
  constexpr std::size_t kMostDigits = 18;  // below the largest long
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix))
    return std::nullopt;
  std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t padding = middle.find_first_not_of(zeroPad ? '0' : ' ');
  std::string_view digits =
      padding == std::string_view::npos ? middle.substr(middle.size() - 1) : middle.substr(padding);
  long number = 0;
  if (digits.size() > kMostDigits) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  // The name must be the very one the pattern gives: "1" and "01" are not one name.
  if (NameOf(number) != name) return std::nullopt;
  return number;
}

std::optional<FramePattern> ParseFramePattern(std::string_view name) {
  FramePattern pattern;
  bool found = false;
  std::string* text = &pattern.prefix;
  for (std::size_t k = 0; k < name.size(); ++k) {
    if (name[k] != '%') {
      *text += name[k];
      continue;
    }
    if (k + 1 < name.size() && name[k + 1] == '%') {
      *text += '%';
      ++k;
      continue;
    }
    std::size_t at = k + 1;
    bool zeroPad = at < name.size() && name[at] == '0';
    if (zeroPad) ++at;
    int width = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && width < 100) {
      width = width * 10 + (name[at] - '0');
      ++at;
    }
    if (found || at >= name.size() || name[at] != 'd' || width >= 100) return std::nullopt;
    found = true;
    pattern.zeroPad = zeroPad;
    pattern.width = width;
    text = &pattern.suffix;
    k = at;
  }
  if (!found) return std::nullopt;
  return pattern;
}

bool PlanOutputs(const std::vector<std::string>& names, long lastFrame,
                 std::vector<OutputPlan>& plans, std::string& error) {
  plans.clear();
  std::vector<Place> places;
  for (const std::string& name : names) {
    OutputPlan plan;
    if (!SortOutput(name, plan, error)) return false;
    const bool numbered = plan.kind == OutputKind::kFrames || plan.kind == OutputKind::kVoices;
    std::string folder = FolderOf(numbered ? plan.pattern.prefix : name);
    if (!CheckLength(plan, lastFrame, error) || !CheckFolder(name, folder, error)) return false;
    Place place = PlaceOf(plan, lastFrame);
    for (std::size_t k = 0; k < places.size(); ++k) {
      const std::optional<std::string> shared = SharedName(place, places[k]);
      if (!shared) continue;
      const std::string& earlier = plans[k].path;
      if (earlier == name) {
        error = "--output " + Quoted(name) + " is given twice";
      } else if (place.pattern == places[k].pattern) {
        error = "--output " + Quoted(name) + " names the same file as " + Quoted(earlier);
      } else {
        error = "--output " + Quoted(name) + " and " + Quoted(earlier) + " can both name " +
                Quoted(*shared);
      }
      return false;
    }
    if (!numbered && !CheckReplaceable(name, error)) return false;
    if (plan.kind == OutputKind::kVoices) {
      for (int voice = 0; voice < kVoiceCount; ++voice) {
        if (!CheckReplaceable(plan.pattern.NameOf(voice), error)) {
          error.insert(0, "--output " + Quoted(name) + ": ");
          return false;
        }
      }
    }
    plans.push_back(std::move(plan));
    places.push_back(std::move(place));
  }
  return true;
}

bool StartOfflineRender(const PlatformOptions& options, std::string& error) {
  std::vector<OutputPlan> plans;
  if (!PlanOutputs(options.outputs, options.framesToRender(), plans, error)) return false;
  // A file that cannot be had is not a mistake on the command line: one line, as
  // for a recording that cannot be created.
  if (!ClaimOutputs(plans, error)) {
    ReportOutputProblem(error);
    error.clear();
    return false;
  }
  ResetOfflineRender();
  LastFrame = options.framesToRender();
  EscFrame = options.escAt;
  StartSimulatedClock(options.clockStart);
  VideoSettings video;
  video.fps = options.videoFps;
  bool blendTold = false;
  video.layout = options.videoLayout;
  for (const OutputPlan& plan : plans) {
    bool started = true;
    switch (plan.kind) {
      case OutputKind::kFrames:
        FramePatterns.push_back(plan.pattern);
        break;
      case OutputKind::kLastFrame:
        LastFramePaths.push_back(plan.path);
        break;
      case OutputKind::kWav:
        started = StartWavRecording(plan.path);
        break;
      case OutputKind::kVgm:
        started = StartVgmRecording(plan.path);
        break;
      case OutputKind::kVoices:
        for (int voice = 0; voice < kVoiceCount && started; ++voice) {
          started = StartVoiceRecording(plan.pattern.NameOf(voice), voice);
        }
        break;
      case OutputKind::kVideo: {
        video.kind = *VideoKindOf(plan.path);
        video.size = VideoSizeFor(video.kind, options.videoWidth, options.videoHeight);
        // Said once, however many videos share the size.
        const std::string blend = BlendWarning(video.kind, video.size);
        if (!blend.empty() && !blendTold) {
          ReportOutputProblem(blend);
          blendTold = true;
        }
        std::string reason;
        auto recording = StartVideoRecording(plan.path, video, VideoRecording::Pace::kWait, reason);
        if (recording) {
          Videos.push_back(std::move(recording));
        } else {
          ReportChipProblem(reason);
          started = false;
        }
        break;
      }
    }
    if (!started) {
      // Each has said why on standard error; what did start is closed cleanly, and
      // no file of the plan has been put in its place.
      FinishChipOutputs();
      ReleaseClaimedOutputs();
      ResetOfflineRender();
      error.clear();
      return false;
    }
  }
  Plans = plans;
  if (!FramePatterns.empty()) Pngs = std::make_unique<PngFrameWriter>();
  StartRenderProgress(LastFrame, !options.quiet && isatty(STDERR_FILENO));
  SetBeforeChipReport(EraseRenderProgress);
  UseHost(kOfflineHost);
  return true;
}

namespace {

// False after reporting why the picture could not be written.
bool WritePicture(const std::string& path, const ScreenMemory& pixels,
                  const PaletteMemory& palette) {
  std::string error;
  if (CheckReplaceable(path, error) && WriteIndexedPng(path, kScreenWidth, kScreenHeight, pixels,
                                                       palette, PixelShape::kScreen, error)) {
    RelockClaimedOutput(path);
    return true;
  }
  if (error.find(path) == std::string::npos) error.insert(0, "cannot write " + Quoted(path) + ": ");
  ReportOutputProblem(error);
  return false;
}

bool WriteLastFrame() {
  LatestWritten = true;
  bool ok = true;
  for (const std::string& path : LastFramePaths)
    ok = WritePicture(path, LatestPixels, LatestPalette) && ok;
  return ok;
}

// A numbered frame that could not be written ends the render: a silent gap would be
// worse. The workers are a frame or two behind, so it ends as soon as one is seen.
void EndOnFailedFrame() {
  if (!Pngs) return;
  if (std::optional<std::string> failure = Pngs->Failure()) {
    ReportOutputProblem(*failure);
    PngFailureReported = true;
    ExitProgram(1);
  }
}

void OfflineFrameReady() {
  EndProgramOnSignal();
  // A recording that cannot take more ends the render now, not at its planned end:
  // the rest would be rendered for nothing.
  UpdateChipOutputs();
  if (ChipOutputFailed()) ExitProgram(1);
  EndOnFailedFrame();
  ++FrameNumber;
  if (FrameNumber > LastFrame) EndProgram();
  // The song has loaded and the demo runs: the recordings take their names.
  std::string error;
  if (FrameNumber == 1 && !PutClaimedOutputsInPlace(error)) {
    ReportOutputProblem(error);
    ExitProgram(1);
  }
  const double now = MachineTime();
  if (!FramePatterns.empty() || !Videos.empty()) {
    // One copy of the screen, shared by every writer of this frame.
    SharedPicture picture = TakeScreenPicture(now);
    for (const FramePattern& pattern : FramePatterns) {
      Pngs->Write(pattern.NameOf(FrameNumber), picture);
    }
    for (const auto& video : Videos) video->AddFrame(picture);
  }
  if (!LastFramePaths.empty()) {
    LatestPixels = ScreenPixels();
    LatestPalette = PaletteRegisters();
    LatestWritten = false;
    if (FrameNumber == LastFrame && !WriteLastFrame()) ExitProgram(1);
  }
  ShowRenderProgress(FrameNumber, now);
  // Pressed now, at the start of the frame's wait, so the frame's own scroller
  // steps read it.
  if (FrameNumber == EscFrame) PushKey("\x1b");
}

std::vector<WrittenFile> FilesWritten() {
  std::vector<WrittenFile> files;
  const auto single = [&](const std::string& path) {
    if (access(path.c_str(), F_OK) == 0) files.push_back({path, FileBytes(path), 1});
  };
  const auto series = [&](const FramePattern& pattern, long from, long to) {
    WrittenFile written;
    written.files = 0;
    for (long n = from; n <= to; ++n) {
      const std::string name = pattern.NameOf(n);
      if (access(name.c_str(), F_OK) != 0) continue;
      written.files += 1;
      written.bytes += FileBytes(name);
    }
    if (written.files == 0) return;
    written.name = pattern.NameOf(from) + " to " + pattern.NameOf(to);
    files.push_back(written);
  };
  for (const OutputPlan& plan : Plans) {
    switch (plan.kind) {
      case OutputKind::kFrames:
        series(plan.pattern, 1, std::min(FrameNumber, LastFrame));
        break;
      case OutputKind::kVoices:
        series(plan.pattern, 0, kVoiceCount - 1);
        break;
      default:
        single(plan.path);
        break;
    }
  }
  return files;
}

// However the run ends (Esc, a signal, a failure): the last-frame PNGs of the latest
// frame, when there was one and they are not written yet; then what every host does
// (the chip's outputs, videos among them, finish); then the numbered frames still on
// their way; the claims let go (before the first frame: every file of an earlier
// render left as it was); and the summary.
bool ShutDownOffline() {
  const bool pictures =
      FrameNumber == 0 || LastFramePaths.empty() || LatestWritten || WriteLastFrame();
  bool ok = ShutDownHost() && pictures;
  if (Pngs && !Pngs->Finish()) {
    ok = false;
    if (!PngFailureReported) {
      ReportOutputProblem(*Pngs->Failure());
    }
  }
  // A video that stopped on a failure of its own is out of the chip's outputs and
  // closes its file on a thread of its own: the run ends once that file is closed.
  for (const auto& video : Videos) ok = video->Finish(MachineTime()) && ok;
  ReleaseClaimedOutputs();
  if (!Plans.empty()) {
    ShowRenderProgress(std::min(FrameNumber, LastFrame), MachineTime());
    EndRenderProgress(FrameNumber > 0 ? FilesWritten() : std::vector<WrittenFile>{});
  }
  Videos.clear();
  return ok;
}

}  // namespace

// No window; frames are written as they are presented; the clock is simulated, so
// the host never sleeps.
const HostOperations kOfflineHost = {
    .closeDisplay = StopRenderProgressLine,
    .showScreen = EndProgramOnSignal,
    .presentFrame = OfflineFrameReady,
    .pumpEvents = EndProgramOnSignal,
    .waitForKey = WaitForAnyKey,
    .shutDown = ShutDownOffline,
};

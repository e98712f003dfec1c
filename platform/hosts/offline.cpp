#include "hosts/offline.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "chip/socket.h"
#include "machine/host.h"
#include "machine/keys.h"
#include "machine/program_end.h"
#include "machine/screen.h"
#include "machine/timeline.h"
#include "pc/display.h"
#include "pc/process.h"
#include "program_end_internal.h"
#include "recorders/chip_recordings.h"
#include "recorders/png_writer.h"
#include "signals_internal.h"
#include "warnings/gcc_false_positive.h"

namespace {

std::vector<FramePattern> FramePatterns;
std::vector<std::string> LastFramePaths;  // PNG names without a frame number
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
  FramePatterns.clear();
  LastFramePaths.clear();
  LastFrame = 0;
  EscFrame = -1;
  FrameNumber = 0;
  LatestWritten = false;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t k = 0; k < ending.size(); ++k) {
    char c = tail[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[k]) return false;
  }
  return true;
}

std::string FolderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string Quoted(std::string_view text) {
  // GCC 12 warns of an overlap inside std::string when a literal goes in front of a
  // temporary string (GCC bug 105651); there is none.
  GALVORINE_GCC_IGNORE_BEGIN("-Wrestrict")
  return "'" + std::string(text) + "'";
  GALVORINE_GCC_IGNORE_END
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

// Only a regular file may be replaced: never a folder, a device or a pipe.
bool CheckReplaceable(const std::string& path, std::string& error) {
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    error = Quoted(path) + " exists and is not a regular file; it is left alone";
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

}  // namespace

std::string FramePattern::NameOf(long frame) const {
  std::string digits = std::to_string(frame);
  std::string padding;
  if (static_cast<int>(digits.size()) < width) {
    padding.assign(static_cast<std::size_t>(width) - digits.size(), zeroPad ? '0' : ' ');
  }
  return prefix + padding + digits + suffix;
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

bool PlanOutputs(const std::vector<std::string>& names, std::vector<OutputPlan>& plans,
                 std::string& error) {
  plans.clear();
  std::map<std::string, std::string> seen;  // resolved place: the name as given
  for (const std::string& name : names) {
    OutputPlan plan{OutputKind::kFrames, name, {}};
    const std::optional<FramePattern> pattern = ParseFramePattern(name);
    if (!pattern && HasConversion(name) && EndsWithIgnoringCase(name, ".png")) {
      error = "--output " + Quoted(name) +
              ": a frame name holds one number, as %d or %05d (%% for a % sign)";
      return false;
    }
    if (pattern) {
      if (!EndsWithIgnoringCase(name, ".png")) {
        error = "--output " + Quoted(name) + ": frames are written as PNG: end the name in .png";
        return false;
      }
      if (pattern->suffix.find('/') != std::string::npos) {
        error = "--output " + Quoted(name) + ": the frame number belongs in the file's name";
        return false;
      }
      plan.pattern = *pattern;
    } else if (EndsWithIgnoringCase(name, ".png")) {
      plan.kind = OutputKind::kLastFrame;
    } else if (EndsWithIgnoringCase(name, ".wav")) {
      plan.kind = OutputKind::kWav;
    } else if (EndsWithIgnoringCase(name, ".vgm")) {
      plan.kind = OutputKind::kVgm;
    } else {
      error = "--output " + Quoted(name) +
              ": unknown kind of output; name frames like frames/%05d.png, sound NAME.wav, "
              "chip writes NAME.vgm";
      return false;
    }
    std::string folder = FolderOf(plan.kind == OutputKind::kFrames ? plan.pattern.prefix : name);
    if (!CheckFolder(name, folder, error)) return false;
    const auto [earlier, added] = seen.emplace(ResolvedPlace(folder, name), name);
    if (!added) {
      error = "--output " + Quoted(name) +
              (earlier->second == name ? " is given twice"
                                       : " names the same file as " + Quoted(earlier->second));
      return false;
    }
    if (plan.kind != OutputKind::kFrames && !CheckReplaceable(name, error)) return false;
    plans.push_back(std::move(plan));
  }
  return true;
}

bool StartOfflineRender(const PlatformOptions& options, std::string& error) {
  std::vector<OutputPlan> plans;
  if (!PlanOutputs(options.outputs, plans, error)) return false;
  ResetOfflineRender();
  LastFrame = options.framesToRender();
  EscFrame = options.escAt;
  StartSimulatedClock(options.clockStart);
  for (const OutputPlan& plan : plans) {
    switch (plan.kind) {
      case OutputKind::kFrames:
        FramePatterns.push_back(plan.pattern);
        break;
      case OutputKind::kLastFrame:
        LastFramePaths.push_back(plan.path);
        break;
      case OutputKind::kWav:
      case OutputKind::kVgm: {
        bool started = plan.kind == OutputKind::kWav ? StartWavRecording(plan.path)
                                                     : StartVgmRecording(plan.path);
        if (!started) {
          // The chip has said why on standard error; what did start is closed cleanly.
          FinishChipOutputs();
          ResetOfflineRender();
          error.clear();
          return false;
        }
        break;
      }
    }
  }
  UseHost(kOfflineHost);
  return true;
}

namespace {

// False after reporting why the picture could not be written.
bool WritePicture(const std::string& path, const ScreenMemory& pixels,
                  const PaletteMemory& palette) {
  std::string error;
  if (CheckReplaceable(path, error) &&
      WriteIndexedPng(path, kScreenWidth, kScreenHeight, pixels, palette, error))
    return true;
  if (error.find(path) == std::string::npos) error = "cannot write " + Quoted(path) + ": " + error;
  std::fprintf(stderr, "galvorine: %s\n", error.c_str());
  return false;
}

// A frame that cannot be written ends the render: a silent gap would be worse.
void WriteFrame(const std::string& path) {
  if (!WritePicture(path, ScreenPixels(), PaletteRegisters())) ExitProgram(1);
}

bool WriteLastFrame() {
  LatestWritten = true;
  bool ok = true;
  for (const std::string& path : LastFramePaths)
    ok = WritePicture(path, LatestPixels, LatestPalette) && ok;
  return ok;
}

void OfflineFrameReady() {
  EndProgramOnSignal();
  // A recording that cannot take more ends the render now, not at its planned end:
  // the rest would be rendered for nothing.
  UpdateChipOutputs();
  if (ChipOutputFailed()) ExitProgram(1);
  ++FrameNumber;
  if (FrameNumber > LastFrame) EndProgram();
  for (const FramePattern& pattern : FramePatterns) WriteFrame(pattern.NameOf(FrameNumber));
  if (!LastFramePaths.empty()) {
    LatestPixels = ScreenPixels();
    LatestPalette = PaletteRegisters();
    LatestWritten = false;
    if (FrameNumber == LastFrame && !WriteLastFrame()) ExitProgram(1);
  }
  // Pressed now, at the start of the frame's wait, so the frame's own scroller
  // steps read it.
  if (FrameNumber == EscFrame) PushKey("\x1b");
}

// However the run ends (Esc, a signal, a failure): the last-frame PNGs of the latest
// frame, when there was one and they are not written yet; then what every host does.
bool ShutDownOffline() {
  const bool pictures =
      FrameNumber == 0 || LastFramePaths.empty() || LatestWritten || WriteLastFrame();
  return ShutDownHost() && pictures;
}

}  // namespace

// No window; frames are written as they are presented; the clock is simulated, so
// the host never sleeps.
const HostOperations kOfflineHost = {
    .showScreen = EndProgramOnSignal,
    .presentFrame = OfflineFrameReady,
    .pumpEvents = EndProgramOnSignal,
    .waitForKey = WaitForAnyKey,
    .shutDown = ShutDownOffline,
};

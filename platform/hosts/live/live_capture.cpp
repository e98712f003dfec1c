#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <vector>

#include "console/printable.h"
#include "hosts/options.h"
#include "live_capture_internal.h"
#include "machine/timeline.h"
#include "pc/display.h"
#include "recorders/png_writer.h"
#include "recorders/video_kind.h"
#include "recorders/video_recording.h"

namespace {

// A recording, and whether its first line has been said: only once its file is open.
struct Capture {
  std::shared_ptr<VideoRecording> recording;
  bool announced = false;
};
// The recording Ctrl+F6 ends: its file being made, or taking the pictures.
Capture Running;
// Recordings stopped whose files are being completed, each told of once it is.
std::vector<Capture> Closing;

// Every line names a file of the capture folder, which the user chose: shown escaped.
void Say(const std::string& text) {
  if (!Options().quiet) std::fprintf(stderr, "galvorine: %s\n", PrintableText(text).c_str());
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "galvorine: %s\n", PrintableText(text).c_str());
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" in the user-dirs file: the value in quotes,
// "$HOME" at its start standing for the home folder.
std::string PicturesFromUserDirs() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string folder =
      config != nullptr && *config == '/' ? std::string(config) : Home() + "/.config";
  std::ifstream file(folder + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_PICTURES_DIR=";
  while (std::getline(file, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return "";
    value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) value = Home() + value.substr(5);
    return !value.empty() && value.front() == '/' ? value : "";
  }
  return "";
}

// Makes the folder and any missing folder above it.
bool MakeFolders(const std::string& path, std::string& error) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    struct stat status;
    if (stat(part.c_str(), &status) == 0) {
      if (!S_ISDIR(status.st_mode)) {
        error = "'" + part + "' is not a folder";
        return false;
      }
      continue;
    }
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "cannot make the folder '" + part + "': " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// folder/galvorine-2024-05-01-183012.ending, or with -2, -3... when that is taken
// (or, given, the same name with alsoEnding in place of ending).
std::string FreeName(const std::string& folder, const char* ending, const char* alsoEnding = "") {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  const std::string base = folder + "/galvorine-" + stamp;
  std::string name = base + ending;
  std::string also = base + alsoEnding;
  for (int k = 2;
       access(name.c_str(), F_OK) == 0 || (*alsoEnding != 0 && access(also.c_str(), F_OK) == 0);
       ++k) {
    name = base + "-" + std::to_string(k) + ending;
    also = base + "-" + std::to_string(k) + alsoEnding;
  }
  return name;
}

// The screenshot's pair: the picture as the screen shows it, each pixel a whole
// 5x6 block of square ones (1600x1200, 4:3). Its name is the screenshot's with
// ".seen" before ".png": the two sort side by side, the 320x200 first.
constexpr const char* kShotEnding = ".png";
constexpr const char* kSeenShotEnding = ".seen.png";
constexpr int kSeenBlockWidth = 5;
constexpr int kSeenBlockHeight = 6;
constexpr int kSeenWidth = kScreenWidth * kSeenBlockWidth;
constexpr int kSeenHeight = kScreenHeight * kSeenBlockHeight;

std::vector<std::uint8_t> SeenPicture(const ScreenMemory& pixels) {
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(kSeenWidth) * kSeenHeight);
  for (int y = 0; y < kSeenHeight; ++y) {
    const std::uint8_t* row =
        &pixels[static_cast<std::size_t>(y / kSeenBlockHeight) * kScreenWidth];
    std::uint8_t* out = &seen[static_cast<std::size_t>(y) * kSeenWidth];
    for (int x = 0; x < kSeenWidth; ++x) out[x] = row[x / kSeenBlockWidth];
  }
  return seen;
}

SharedPicture Picture(const ScreenMemory& pixels, const PaletteMemory& palette, double time) {
  auto picture = std::make_shared<ScreenPicture>();
  picture->pixels = pixels;
  picture->palette = palette;
  picture->time = time;
  return picture;
}

// Tells what became of a recording once its file is closed: true then. A failed
// write has been reported where it failed; what is left of the file is told only
// when the file was, or it is kept.
bool Reported(const Capture& capture) {
  const VideoRecording& recording = *capture.recording;
  char seconds[32];
  switch (recording.Now()) {
    case VideoRecording::Stage::kWhole:
      Say("recorded " + recording.Path());
      return true;
    case VideoRecording::Stage::kCut:
      std::snprintf(seconds, sizeof seconds, "%.1f", recording.PlaysFor());
      Complain("kept " + recording.Path() + ": it plays up to " + seconds + " s");
      return true;
    case VideoRecording::Stage::kRemoved:
      if (capture.announced) Complain("removed " + recording.Path() + ": none of it plays");
      return true;
    case VideoRecording::Stage::kOpening:
    case VideoRecording::Stage::kRecording:
    case VideoRecording::Stage::kClosing:
      break;
  }
  return false;
}

}  // namespace

std::string CaptureFolder(std::string& error) {
  std::string folder = Options().captureDir;
  if (folder.empty()) {
    const char* pictures = std::getenv("XDG_PICTURES_DIR");
    std::string base = pictures != nullptr && *pictures == '/' ? pictures : PicturesFromUserDirs();
    if (base.empty()) {
      if (Home().empty()) {
        error = "no home folder (HOME is not set); choose one with --capture-dir";
        return "";
      }
      base = Home() + "/Pictures";
    }
    folder = base + "/GALVORINE";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!MakeFolders(folder, error)) return "";
  return folder;
}

void SaveScreenshot(const ScreenMemory& pixels, const PaletteMemory& palette) {
  std::string error;
  const std::string folder = CaptureFolder(error);
  if (folder.empty()) {
    Complain("cannot save the screen: " + error);
    return;
  }
  const std::string path = FreeName(folder, kShotEnding, kSeenShotEnding);
  if (!WriteIndexedPng(path, kScreenWidth, kScreenHeight, pixels, palette, PixelShape::kScreen,
                       error)) {
    Complain("cannot save the screen as " + path + ": " + error);
    return;
  }
  const std::string seen = path.substr(0, path.size() - std::strlen(kShotEnding)) + kSeenShotEnding;
  if (!WriteIndexedPng(seen, kSeenWidth, kSeenHeight, SeenPicture(pixels), palette,
                       PixelShape::kSquare, error)) {
    Say("saved the screen as " + path);
    Complain("cannot save the screen as seen as " + seen + ": " + error);
    return;
  }
  Say("saved the screen as " + path + ", and as seen as " + seen);
}

void ToggleRecording(const ScreenMemory& pixels, const PaletteMemory& palette) {
  const double now = MachineTime();
  UpdateCaptures();
  if (Running.recording) {
    Running.recording->Stop(now);
    Closing.push_back(std::move(Running));
    Running = {};
    UpdateCaptures();
    return;
  }
  std::string error;
  const std::string folder = CaptureFolder(error);
  if (folder.empty()) {
    Complain("cannot record: " + error);
    return;
  }
  VideoSettings settings;
  settings.kind = VideoKind::kMkv;
  settings.size = VideoSizeFor(settings.kind, Options().videoWidth, Options().videoHeight);
  settings.fps = Options().videoFps;
  settings.layout = Options().videoLayout;
  const std::string path = FreeName(folder, ".mkv");
  Running = {StartVideoRecording(path, settings, VideoRecording::Pace::kGiveUp, error), false};
  if (!Running.recording) {
    Complain("cannot record: " + error);
    return;
  }
  Running.recording->AddFrame(Picture(pixels, palette, now));
}

void RecordShownFrame(const ScreenMemory& pixels, const PaletteMemory& palette) {
  UpdateCaptures();
  if (Running.recording) Running.recording->AddFrame(Picture(pixels, palette, MachineTime()));
}

void UpdateCaptures() {
  if (Running.recording) {
    const VideoRecording::Stage stage = Running.recording->Now();
    if (stage == VideoRecording::Stage::kRecording && !Running.announced) {
      Say("recording to " + Running.recording->Path() + " (Ctrl+F6 again ends it)");
      Running.announced = true;
    } else if (stage != VideoRecording::Stage::kOpening &&
               stage != VideoRecording::Stage::kRecording) {
      // It stopped by itself: it fell behind, or its file failed.
      Running.recording->Stop(MachineTime());
      Closing.push_back(std::move(Running));
      Running = {};
    }
  }
  std::erase_if(Closing, Reported);
}

bool RecordingRuns() {
  return Running.recording != nullptr;
}

void EndCaptures(double end) {
  UpdateCaptures();
  if (Running.recording) Closing.push_back(std::move(Running));
  Running = {};
  for (const Capture& capture : Closing) {
    capture.recording->Finish(end);
    Reported(capture);
  }
  Closing.clear();
}

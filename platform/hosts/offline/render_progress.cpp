/*
 * Keeps the progress of one render in a single shared record and turns it into terminal text.
 * StartRenderProgress resets the record and the wall clock, ShowRenderProgress stores each frame's
 * numbers and redraws when due, and EndRenderProgress swaps the line for the summary. The public
 * functions that touch the record take its mutex, while the helpers WallSeconds, Draw and
 * EraseLine expect it to be held already. The line is drawn without a newline, so onLine remembers
 * whether there is something to erase.
 */
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "console/printable.h"
#include "render_progress_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// The line is redrawn at most this often: enough to watch, cheap to draw.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

struct Progress {
  std::mutex mutex;
  bool shown = false;   // the render shows progress at all
  bool onLine = false;  // the line stands on the terminal now
  bool drawing = true;  // the line may be drawn
  long total = 0;
  long frame = 0;
  double demoSeconds = 0;
  Clock::time_point started;
  Clock::time_point lastDrawn;
};

Progress progress;

double WallSeconds() {
  return std::chrono::duration<double>(Clock::now() - progress.started).count();
}

// Whole seconds are cut, not rounded, while tenths are rounded by the format: 65.5 gives "1:05.5"
// with tenths and "1:05" without.
std::string MinutesAndSeconds(double seconds, bool tenths) {
  // Written as a negation so that NaN, which fails every comparison, becomes 0 as negative values
  // do.
  if (!(seconds >= 0)) seconds = 0;
  const long whole = static_cast<long>(seconds);
  char text[32];
  if (tenths) {
    const long minutes = whole / 60;
    std::snprintf(text, sizeof text, "%ld:%04.1f", minutes, seconds - 60.0 * minutes);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

void Draw() {
  const double wall = WallSeconds();
  std::string line = "galvorine: frame " + std::to_string(progress.frame) + " of " +
                     std::to_string(progress.total) + ", demo " +
                     MinutesAndSeconds(progress.demoSeconds, true);
  // Both values are divisors below, and a speed measured over the first few hundredths of a second
  // would mean little.
  if (wall > 0.05 && progress.frame > 0) {
    char speed[32];
    std::snprintf(speed, sizeof speed, ", %.1fx real time", progress.demoSeconds / wall);
    line += speed;
    // Average wall time per frame so far, times the frames to go: 10 s for 200 of 1000 frames
    // leaves 0.05 * 800 = 40 s, "0:40 left".
    const double left = wall / progress.frame * (progress.total - progress.frame);
    line += ", " + MinutesAndSeconds(left, false) + " left";
  }
  // Back to the start of the line, the text, then clear whatever a longer line left.
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
  std::fflush(stderr);
  progress.onLine = true;
  progress.lastDrawn = Clock::now();
}

// Takes the line off the terminal, if it stands there (the mutex held).
void EraseLine() {
  if (!progress.onLine) return;
  std::fputs("\r\x1b[K", stderr);
  progress.onLine = false;
}

}  // namespace

void StartRenderProgress(long totalFrames, bool shown) {
  std::lock_guard lock(progress.mutex);
  progress.shown = shown;
  progress.onLine = false;
  progress.drawing = true;
  progress.total = totalFrames;
  progress.frame = 0;
  progress.demoSeconds = 0;
  progress.started = Clock::now();
  // One interval in the past, so the first update draws at once.
  progress.lastDrawn = progress.started - kRedrawInterval;
}

void ShowRenderProgress(long frame, double demoSeconds) {
  std::lock_guard lock(progress.mutex);
  // Stored even when nothing is drawn, because the summary works out its speed from demoSeconds
  // after the line has been stopped.
  progress.frame = frame;
  progress.demoSeconds = demoSeconds;
  if (!progress.shown || !progress.drawing) return;
  // The last frame skips the wait, so the line can reach its full count.
  if (Clock::now() - progress.lastDrawn >= kRedrawInterval || frame == progress.total) Draw();
}

void EraseRenderProgress() {
  std::lock_guard lock(progress.mutex);
  EraseLine();
}

void StopRenderProgressLine() {
  // Comes before the lock because it takes the same mutex, which is not recursive.
  EraseRenderProgress();
  std::lock_guard lock(progress.mutex);
  progress.drawing = false;
}

// Units are powers of 1000, not 1024: 310400 bytes give "310 kB".
std::string ReadableSize(long long bytes) {
  char text[32];
  if (bytes < 1000) {
    std::snprintf(text, sizeof text, "%lld bytes", bytes);
  } else if (bytes < 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
  } else if (bytes < 1000LL * 1000 * 1000) {
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  }
  return text;
}

void EndRenderProgress(const std::vector<WrittenFile>& files) {
  std::lock_guard lock(progress.mutex);
  if (!progress.shown) return;
  EraseLine();
  // A second call then prints nothing until a new start.
  progress.shown = false;
  std::string line = "galvorine: ";
  if (files.empty()) {
    line += "wrote nothing";
  } else {
    line += "wrote ";
    for (std::size_t k = 0; k < files.size(); ++k) {
      if (k > 0) line += ", ";
      line += files[k].name + " (";
      if (files[k].files != 1) line += std::to_string(files[k].files) + " files, ";
      line += ReadableSize(files[k].bytes) + ")";
    }
  }
  const double wall = WallSeconds();
  char tail[64];
  std::snprintf(tail, sizeof tail, " in %.1f s", wall);
  line += tail;
  if (wall > 0.05 && progress.demoSeconds > 0) {
    std::snprintf(tail, sizeof tail, ", %.0fx real time", progress.demoSeconds / wall);
    line += tail;
  }
  std::fprintf(stderr, "%s\n", PrintableText(line).c_str());
  std::fflush(stderr);
}

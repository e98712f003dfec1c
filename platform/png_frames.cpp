/*
 * Queues pictures for two worker threads that write them as PNG files side by side, so files may
 * be completed out of order. The workers share the totals and the first failure under mutex_,
 * while compression and file access stay outside it. Finish closes the queue and joins the
 * workers, after which the results are final.
 */
#include "platform/png_frames.h"

#include <algorithm>

#include "platform/display.h"
#include "platform/output_files.h"
#include "platform/png_writer.h"

namespace {

// Compressing a frame takes about as long as emulating several: two workers keep
// up with the frame loop, and a short queue bounds the memory behind them.
constexpr int kWorkers = 2;
constexpr std::size_t kQueuedFrames = 32;

}  // namespace

PngFrameWriter::PngFrameWriter() : queue_(kQueuedFrames) {
  for (int k = 0; k < kWorkers; ++k) workers_.emplace_back([this] { Run(); });
}

PngFrameWriter::~PngFrameWriter() {
  Finish();
}

void PngFrameWriter::Write(std::string path, SharedPicture picture) {
  queue_.Push({std::move(path), std::move(picture)});
}

std::optional<std::string> PngFrameWriter::Failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

bool PngFrameWriter::Finish() {
  // Must come before the joins: a worker waiting in Pop leaves its loop only once the queue is
  // closed and empty.
  queue_.Close();
  for (std::thread& worker : workers_) {
    // The destructor calls Finish again after an explicit call, so threads already joined are
    // skipped.
    if (worker.joinable()) worker.join();
  }
  return !Failure();
}

long PngFrameWriter::FilesWritten() {
  std::lock_guard lock(mutex_);
  return files_;
}

long long PngFrameWriter::BytesWritten() {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void PngFrameWriter::Run() {
  while (std::optional<Job> job = queue_.Pop()) {
    std::string error;
    const ScreenPicture& picture = *job->picture;
    const bool written = CheckReplaceable(job->path, error) &&
                         WriteIndexedPng(job->path, kScreenWidth, kScreenHeight, picture.pixels,
                                         picture.palette, error);
    const long long bytes = written ? FileBytes(job->path) : 0;
    std::lock_guard lock(mutex_);
    if (written) {
      ++files_;
      bytes_ += bytes;
    } else if (!failure_) {
      if (error.find(job->path) == std::string::npos) {
        error = "cannot write " + Quoted(job->path) + ": " + error;
      }
      // The first failure to get here, not necessarily the earliest frame.
      failure_ = error;
    }
  }
}

#include "recorders/png_frames.h"

#include <mutex>
#include <thread>
#include <vector>

#include "bounded_queue_internal.h"
#include "pc/display.h"
#include "recorders/output_claims.h"
#include "recorders/output_files.h"
#include "recorders/png_writer.h"

namespace {

// One worker keeps up with the frame loop (compressing a frame takes a fraction of
// a millisecond) and writes the frames in their order, so a run cut short at any
// moment leaves frames 1 to N on disk, with no gap and at most one on its way.
// A short queue bounds the memory behind it.
constexpr int kWorkers = 1;
constexpr std::size_t kQueuedFrames = 32;

struct Job {
  std::string path;
  SharedPicture picture;
};

}  // namespace

struct PngFrameWriter::Workers {
  BoundedQueue<Job> queue{kQueuedFrames};
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::optional<std::string> failure;

  void Run() {
    while (std::optional<Job> job = queue.Pop()) {
      std::string error;
      const ScreenPicture& picture = *job->picture;
      if (CheckReplaceable(job->path, error) &&
          WriteIndexedPng(job->path, kScreenWidth, kScreenHeight, picture.pixels, picture.palette,
                          PixelShape::kScreen, error)) {
        RelockClaimedOutput(job->path);
        continue;
      }
      if (error.find(job->path) == std::string::npos) {
        error.insert(0, "cannot write " + Quoted(job->path) + ": ");
      }
      std::lock_guard lock(mutex);
      if (!failure) failure = error;
    }
  }
};

PngFrameWriter::PngFrameWriter() : workers_(std::make_unique<Workers>()) {
  for (int k = 0; k < kWorkers; ++k) workers_->threads.emplace_back([this] { workers_->Run(); });
}

PngFrameWriter::~PngFrameWriter() {
  Finish();
}

void PngFrameWriter::Write(std::string path, SharedPicture picture) {
  workers_->queue.Push({std::move(path), std::move(picture)});
}

std::optional<std::string> PngFrameWriter::Failure() {
  std::lock_guard lock(workers_->mutex);
  return workers_->failure;
}

bool PngFrameWriter::Finish() {
  workers_->queue.Close();
  for (std::thread& thread : workers_->threads) {
    if (thread.joinable()) thread.join();
  }
  return !Failure();
}

// The PNG frames of an offline render, compressed and written on worker threads so
// the frame loop only takes a copy of the screen. Each file holds exactly what the
// frame loop would have written itself.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bounded_queue.h"
#include "platform/screen_picture.h"

class PngFrameWriter {
 public:
  PngFrameWriter();
  // Waits for the frames handed over so far.
  ~PngFrameWriter();
  PngFrameWriter(const PngFrameWriter&) = delete;
  PngFrameWriter& operator=(const PngFrameWriter&) = delete;

  // Hands the picture over to be written at path; waits while the workers are
  // far behind.
  void Write(std::string path, SharedPicture picture);
  // The first frame that could not be written, as a sentence for the user.
  std::optional<std::string> Failure();
  // Waits until every frame handed over is written; false if one could not be.
  bool Finish();
  // Files and bytes written so far.
  long FilesWritten();
  long long BytesWritten();

 private:
  struct Job {
    std::string path;
    SharedPicture picture;
  };
  void Run();

  BoundedQueue<Job> queue_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::optional<std::string> failure_;
  long files_ = 0;
  long long bytes_ = 0;
};

// A video recording beside the running demo. The frame loop hands over a copy of
// each frame and the chip's register writes; a thread of the recording scales and
// encodes the pictures, another runs the recording's own emulated chip and encodes
// its sound, and the file (see video_encoder.h) is written as they go.
//
// An offline render waits when the encoders fall behind, so nothing is lost. A
// recording beside the live demo never holds the demo up: if its queues fill, it
// says so and stops, and the file is closed properly.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/bounded_queue.h"
#include "platform/chip_worker.h"
#include "platform/screen_picture.h"
#include "platform/video_encoder.h"

class VideoRecording : public std::enable_shared_from_this<VideoRecording> {
 public:
  enum class Pace { kWait, kGiveUp };

  // Starts a recording at the current machine time; it hears every chip write
  // from now on. kWait opens the file at once and gives nothing (with the reason
  // in error) if it cannot; kGiveUp opens it on the recording's thread and reports
  // a failure there.
  static std::shared_ptr<VideoRecording> Start(const std::string& path,
                                               const VideoSettings& settings, Pace pace,
                                               std::string& error);
  ~VideoRecording();

  // The frame loop's side. A frame is shown from its time until the next one.
  void AddFrame(SharedPicture picture);
  void AddChipWrite(double time, std::uint8_t reg, std::uint8_t value);
  // Ends the recording at machine time `time` and closes the file on a thread of
  // its own, without waiting.
  void Stop(double time);
  // Ends the recording at `time` (unless it was stopped) and waits until the file
  // is closed: false if any of it could not be written.
  bool Finish(double time);
  // Neither stopped nor finished.
  bool Recording() const { return !stopping_; }
  const std::string& Path() const { return encoder_.Path(); }

 private:
  VideoRecording(const std::string& path, const VideoSettings& settings, Pace pace, double start);
  void EncodePictures();
  void BeginEnd(double time);
  bool Complete();
  void GiveUp(double time);
  bool WaitOpen();
  friend class VideoSound;

  VideoEncoder encoder_;
  Pace pace_;
  double start_;
  BoundedQueue<SharedPicture> frames_;
  std::optional<double> endAt_;  // set before frames_ is closed
  std::unique_ptr<ChipWorker> sound_;
  std::thread pictures_;
  std::thread closer_;
  bool stopping_ = false;  // the frame loop's own
  std::atomic<bool> broken_{false};

  enum class Opening { kPending, kOpen, kFailed };
  std::mutex openMutex_;
  std::condition_variable openChanged_;
  Opening opening_ = Opening::kPending;

  std::mutex finishing_;
  bool finished_ = false;
  bool result_ = false;
};

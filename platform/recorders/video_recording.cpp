#include "recorders/video_recording.h"

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bounded_queue_internal.h"
#include "chip/backends.h"
#include "chip/chip_reports.h"
#include "chip/dc_blocker_and_fade.h"
#include "chip/sample_timeline.h"
#include "chip/socket.h"
#include "chip_worker_internal.h"
#include "machine/timeline.h"
#include "scope_view_internal.h"
#include "scope_voices_internal.h"
#include "video_encoder_internal.h"
#include "video_probe_internal.h"

namespace {

// Frames waiting for the picture encoder: under a second of the demo offline, where
// the frame loop waits; beside the live demo, which must not, a few seconds (each a
// copy of the 320x200 screen, 64 KB), so a busy moment does not end the recording.
constexpr std::size_t kQueuedFrames = 8;
constexpr std::size_t kQueuedFramesLive = 32;

// A frame for the picture thread, with the chip's writes since the frame before
// (the scope layout's voices play them); a last one without a picture carries the
// writes after the last frame.
struct QueuedFrame {
  SharedPicture picture;
  std::vector<TimedWrite> writes;
};

class VideoRecorder final : public VideoRecording,
                            public std::enable_shared_from_this<VideoRecorder> {
 public:
  VideoRecorder(const std::string& path, const VideoSettings& settings, Pace pace, double start)
      : encoder_(path, settings, start),
        pace_(pace),
        scope_(settings.layout == VideoLayout::kScope),
        frames_(pace == Pace::kWait ? kQueuedFrames : kQueuedFramesLive) {}
  ~VideoRecorder() override;

  // Opens the file now (kWait) and joins the chip's outputs.
  bool Begin(std::string& error);

  void AddFrame(SharedPicture picture) override;
  bool Queue(QueuedFrame frame);
  void Stop(double time) override;
  bool Finish(double time) override;
  bool Recording() const override { return !stopping_; }
  Stage Now() const override;
  double PlaysFor() const override { return playsFor_.load(); }
  // A part of the file could not be written (the reason has been reported).
  bool Failed() const { return broken_.load() || (sound_ && sound_->Failed()); }
  const std::string& Path() const override { return encoder_.Path(); }

  // The chip's side (the tap), on the frame loop.
  void AddChipWrite(double time, std::uint8_t reg, std::uint8_t value);
  // The sound worker's side.
  bool WaitOpen();
  VideoEncoder& Encoder() { return encoder_; }

 private:
  void EncodePictures();
  void EncodeHeld(const ScreenPicture& held, double until);
  void BeginEnd(double time);
  bool Complete();
  void GiveUp(double time);

  VideoEncoder encoder_;
  Pace pace_;
  bool scope_;
  BoundedQueue<QueuedFrame> frames_;
  // The scope layout's: the picture thread's voices, and the writes the frame loop
  // gathers for the next frame.
  std::unique_ptr<ScopeVoices> voices_;
  std::vector<TimedWrite> writes_;
  std::optional<double> endAt_;  // set before frames_ is closed
  std::unique_ptr<ChipWorker> sound_;
  std::thread pictures_;
  std::thread closer_;
  bool stopping_ = false;            // the frame loop's own
  const ChipOutput* tap_ = nullptr;  // its place among the chip's outputs, while it records
  std::atomic<bool> broken_{false};
  std::atomic<Stage> ended_{Stage::kClosing};  // kClosing until the file is closed
  std::atomic<double> playsFor_{0};

  enum class Opening { kPending, kOpen, kFailed };
  mutable std::mutex openMutex_;
  std::condition_variable openChanged_;
  Opening opening_ = Opening::kPending;

  std::mutex finishing_;
  bool finished_ = false;
  bool result_ = false;
};

// The recording's emulated chip, on the sound worker's thread: the same timeline as
// a WAV recording's, resampled and encoded instead of written, and faded out over
// its end as every recording is.
class VideoSound final : public ChipOutput {
 public:
  VideoSound(VideoRecorder& owner, const ChipSnapshot& chip)
      : owner_(owner),
        timeline_(MakeOplCore(chip.backend, kOplNativeRate), kOplNativeRate, chip.time,
                  [this](std::span<const std::int16_t> frames) {
                    tail_.Add(frames, [this](std::span<const std::int16_t> ready) {
                      if (owner_.WaitOpen()) owner_.Encoder().AddSound(ready);
                    });
                  }) {}

  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    timeline_.Write(time, reg, value);
  }
  bool Finish(double time) override {
    timeline_.RenderUpTo(time);
    if (owner_.WaitOpen()) {
      tail_.End([this](std::span<const std::int16_t> end) { owner_.Encoder().AddSound(end); });
      owner_.Encoder().EndSound();
    }
    return true;
  }

 private:
  VideoRecorder& owner_;
  EndFadeHold tail_{kOplNativeRate};  // the newest sound, not yet encoded
  SampleTimeline timeline_;
};

// The recording's place among the chip's outputs.
class VideoTap final : public ChipOutput {
 public:
  explicit VideoTap(std::shared_ptr<VideoRecorder> recording) : recording_(std::move(recording)) {}
  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    recording_->AddChipWrite(time, reg, value);
  }
  bool Finish(double time) override { return recording_->Finish(time); }
  bool Failed() const override { return recording_->Failed(); }

 private:
  std::shared_ptr<VideoRecorder> recording_;
};

bool VideoRecorder::Begin(std::string& error) {
  if (pace_ == Pace::kWait) {
    if (!encoder_.Open(error)) return false;
    opening_ = Opening::kOpen;
  }
  const ChipSnapshot chip = ChipNow();
  if (scope_) voices_ = std::make_unique<ScopeVoices>(chip);
  auto sound = std::make_unique<VideoSound>(*this, chip);
  for (const ChipRegisterState& r : chip.registers) sound->Write(chip.time, r.reg, r.value);
  sound_ = std::make_unique<ChipWorker>(std::move(sound), pace_ == Pace::kWait
                                                              ? ChipWorker::WhenBehind::kWait
                                                              : ChipWorker::WhenBehind::kGiveUp);
  auto tap = std::make_unique<VideoTap>(shared_from_this());
  tap_ = tap.get();
  AddChipOutput(std::move(tap));
  pictures_ = std::thread([this] { EncodePictures(); });
  return true;
}

VideoRecorder::~VideoRecorder() {
  // Dropped unfinished (tests reset the chip): the threads stop, the file stays as it is.
  frames_.Close();
  if (pictures_.joinable()) pictures_.join();
  sound_.reset();
  if (closer_.joinable()) {
    if (closer_.get_id() == std::this_thread::get_id()) {
      closer_.detach();
    } else {
      closer_.join();
    }
  }
}

bool VideoRecorder::WaitOpen() {
  std::unique_lock lock(openMutex_);
  openChanged_.wait(lock, [&] { return opening_ != Opening::kPending; });
  return opening_ == Opening::kOpen;
}

void VideoRecorder::EncodePictures() {
  bool open = true;
  {
    std::unique_lock lock(openMutex_);
    if (opening_ == Opening::kPending) {
      lock.unlock();
      std::string error;
      open = encoder_.Open(error);
      if (!open) {
        ReportChipProblem(error);
        broken_ = true;
      }
      lock.lock();
      opening_ = open ? Opening::kOpen : Opening::kFailed;
      openChanged_.notify_all();
    }
  }
  // Pictures not yet encoded: each until the one after it comes, and in the scope
  // layout until the voices have played a trace's length past that (a trace of the
  // picture's last moment, on a grid of frames, reaches beyond it).
  std::deque<SharedPicture> waiting;
  const double ahead = voices_ ? kScopeLookAhead : 0;
  std::vector<TimedWrite> last;  // the writes after the last frame
  while (std::optional<QueuedFrame> next = frames_.Pop()) {
    if (!open) continue;
    if (!next->picture) {
      last = std::move(next->writes);
      continue;
    }
    // Every write before the frame has come: the voices can play up to it.
    const double heard = next->picture->time;
    if (voices_) voices_->Play(next->writes, heard);
    waiting.push_back(std::move(next->picture));
    while (waiting.size() >= 2 && waiting[1]->time + ahead <= heard) {
      EncodeHeld(*waiting[0], waiting[1]->time);
      waiting.pop_front();
    }
    if (encoder_.Failed()) broken_ = true;
  }
  if (!open) return;
  if (voices_ && endAt_) voices_->Play(last, *endAt_);
  for (; waiting.size() >= 2; waiting.pop_front()) EncodeHeld(*waiting[0], waiting[1]->time);
  if (!waiting.empty() && endAt_) EncodeHeld(*waiting[0], *endAt_);
  encoder_.EndPictures();
}

// The picture, with what the voices played while it was shown in the scope layout.
void VideoRecorder::EncodeHeld(const ScreenPicture& held, double until) {
  if (!voices_) {
    encoder_.AddPicture(held, until);
    return;
  }
  const VoiceSounds sounds = voices_->From(held.time);
  encoder_.AddPicture(held, until, &sounds);
  voices_->DropBefore(until);
}

void VideoRecorder::AddFrame(SharedPicture picture) {
  if (stopping_) return;
  if (broken_) {
    Stop(picture->time);
    return;
  }
  const double time = picture->time;
  if (!Queue({std::move(picture), std::move(writes_)})) GiveUp(time);
  writes_.clear();
}

bool VideoRecorder::Queue(QueuedFrame frame) {
  return pace_ == Pace::kWait ? frames_.Push(std::move(frame)) : frames_.TryPush(std::move(frame));
}

void VideoRecorder::AddChipWrite(double time, std::uint8_t reg, std::uint8_t value) {
  if (stopping_) return;
  if (voices_) writes_.push_back({time, reg, value});
  if (!sound_->Write(time, reg, value)) GiveUp(time);
}

void VideoRecorder::GiveUp(double time) {
  ReportChipProblem("the recording " + Path() +
                    " stops here: its encoder cannot keep up with the demo");
  Stop(time);
}

VideoRecording::Stage VideoRecorder::Now() const {
  if (stopping_) return ended_.load();
  std::lock_guard lock(openMutex_);
  return opening_ == Opening::kPending ? Stage::kOpening
         : opening_ == Opening::kOpen  ? Stage::kRecording
                                       : Stage::kClosing;
}

void VideoRecorder::BeginEnd(double time) {
  stopping_ = true;
  endAt_ = time;
  // The tap holds the recording, its encoder and its queues: once out of the
  // chip's outputs, they go when the file is closed and the host lets go of it.
  RemoveChipOutput(tap_);
  tap_ = nullptr;
  if (voices_ && !writes_.empty()) Queue({nullptr, std::move(writes_)});
  frames_.Close();
  sound_->StartFinish(time);
}

// The tap BeginEnd drops holds the recording too: `self` keeps it while it ends.
void VideoRecorder::Stop(double time) {
  if (stopping_) return;
  std::shared_ptr<VideoRecorder> self = shared_from_this();
  BeginEnd(time);
  closer_ = std::thread([self = std::move(self)] { self->Complete(); });
}

bool VideoRecorder::Finish(double time) {
  const std::shared_ptr<VideoRecorder> self = shared_from_this();
  if (!stopping_) BeginEnd(time);
  return Complete();
}

bool VideoRecorder::Complete() {
  std::lock_guard lock(finishing_);
  if (finished_) return result_;
  const bool soundOk = sound_->WaitFinished();
  if (pictures_.joinable()) pictures_.join();
  const bool opened = WaitOpen();
  bool ok = opened && encoder_.Close();
  // A live recording that stopped because it fell behind has said so; its file is whole.
  if (pace_ == Pace::kWait) ok = ok && soundOk;
  Stage end = ok ? Stage::kWhole : Stage::kCut;
  if (!ok && pace_ == Pace::kGiveUp) {
    // A file that never opened is not there, or not this recording's.
    const double plays = opened ? PlayableSeconds(Path()) : 0;
    if (plays > 0) {
      playsFor_ = plays;
    } else {
      if (opened) unlink(Path().c_str());
      end = Stage::kRemoved;
    }
  }
  finished_ = true;
  result_ = ok;
  ended_ = end;
  return ok;
}

}  // namespace

std::shared_ptr<VideoRecording> StartVideoRecording(const std::string& path,
                                                    const VideoSettings& settings,
                                                    VideoRecording::Pace pace, std::string& error) {
  auto recording = std::make_shared<VideoRecorder>(path, settings, pace, MachineTime());
  if (!recording->Begin(error)) return nullptr;
  return recording;
}

/*
 * Feeds one encoder from two threads: the picture thread takes frames from a bounded queue, and a
 * ChipWorker runs an emulated chip whose samples go to the same encoder. Start sets both up and
 * puts a tap among the chip's outputs, which passes on the register writes. In a live recording
 * the picture thread also opens the file, and the sound waits for the outcome. Stop and Finish
 * both mark the end through BeginEnd and then run Complete, which waits for both threads before it
 * closes the file.
 */
#include "platform/video_writer.h"

#include "platform/clock.h"
#include "platform/opl_backends.h"

namespace {

// Frames waiting for the picture encoder: under a second of the demo.
constexpr std::size_t kQueuedFrames = 8;

}  // namespace

// The recording's emulated chip, on the sound worker's thread: the same timeline as
// a WAV recording's, resampled and encoded instead of written.
class VideoSound final : public ChipOutput {
 public:
  VideoSound(VideoRecording& owner, std::unique_ptr<OplCore> core, double start)
      : owner_(owner),
        timeline_(std::move(core), kOplNativeRate, start,
                  [this](std::span<const std::int16_t> frames) { Add(frames); }) {}

  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    timeline_.Write(time, reg, value);
  }
  // Renders the sound still due before the encoder is told that no more will come. True says
  // nothing of the encoding, whose failures Complete learns from closing the encoder.
  bool Finish(double time) override {
    timeline_.RenderUpTo(time);
    if (owner_.WaitOpen()) owner_.encoder_.EndSound();
    return true;
  }

 private:
  // Holds the sound worker until the file is open; if opening failed, the samples are dropped.
  void Add(std::span<const std::int16_t> frames) {
    if (owner_.WaitOpen()) owner_.encoder_.AddSound(frames);
  }

  // A plain reference, since the recording owns the worker that owns this object: a shared pointer
  // would be a cycle.
  VideoRecording& owner_;
  SampleTimeline timeline_;
};

namespace {

// The recording's place among the chip's outputs.
class VideoTap final : public ChipOutput {
 public:
  // Shares ownership, so the recording lives at least as long as its place among the outputs.
  explicit VideoTap(std::shared_ptr<VideoRecording> recording) : recording_(std::move(recording)) {}
  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    recording_->AddChipWrite(time, reg, value);
  }
  bool Finish(double time) override { return recording_->Finish(time); }

 private:
  std::shared_ptr<VideoRecording> recording_;
};

}  // namespace

VideoRecording::VideoRecording(const std::string& path, const VideoSettings& settings, Pace pace,
                               double start)
    : encoder_(path, settings, start), pace_(pace), start_(start), frames_(kQueuedFrames) {}

std::shared_ptr<VideoRecording> VideoRecording::Start(const std::string& path,
                                                      const VideoSettings& settings, Pace pace,
                                                      std::string& error) {
  std::shared_ptr<VideoRecording> recording(
      new VideoRecording(path, settings, pace, MachineTime()));
  if (pace == Pace::kWait) {
    // Opened before any thread or chip output exists, so a failure has nothing to undo.
    if (!recording->encoder_.Open(error)) return nullptr;
    recording->opening_ = Opening::kOpen;
  }
  const ChipWorker::WhenBehind whenBehind =
      pace == Pace::kWait ? ChipWorker::WhenBehind::kWait : ChipWorker::WhenBehind::kGiveUp;
  StartChipOutput([&](std::string_view backend, double start,
                      std::span<const ChipRegisterState> state) -> std::unique_ptr<ChipOutput> {
    auto sound =
        std::make_unique<VideoSound>(*recording, MakeOplCore(backend, kOplNativeRate), start);
    // Brings the new chip to the state of the running one before the worker takes it over.
    for (const ChipRegisterState& r : state) sound->Write(start, r.reg, r.value);
    recording->sound_ = std::make_unique<ChipWorker>(std::move(sound), whenBehind);
    return std::make_unique<VideoTap>(recording);
  });
  // The thread gets a raw pointer: a shared one would keep the recording alive from within, and
  // the destructor that ends the thread would not run.
  recording->pictures_ = std::thread([raw = recording.get()] { raw->EncodePictures(); });
  return recording;
}

VideoRecording::~VideoRecording() {
  // Dropped unfinished (tests reset the chip): the threads stop, the file stays as it is.
  frames_.Close();
  if (pictures_.joinable()) pictures_.join();
  // After the picture thread, because the sound may be waiting in WaitOpen for that thread to open
  // the file.
  sound_.reset();
  if (closer_.joinable()) {
    // The closer holds a reference to the recording; if it is the last one, this destructor runs
    // on the closer itself, which cannot join itself.
    if (closer_.get_id() == std::this_thread::get_id()) {
      closer_.detach();
    } else {
      closer_.join();
    }
  }
}

bool VideoRecording::WaitOpen() {
  std::unique_lock lock(openMutex_);
  openChanged_.wait(lock, [&] { return opening_ != Opening::kPending; });
  return opening_ == Opening::kOpen;
}

void VideoRecording::EncodePictures() {
  bool open = true;
  {
    std::unique_lock lock(openMutex_);
    if (opening_ == Opening::kPending) {
      // Opening may take long, so the mutex is free meanwhile.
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
  // A picture can be encoded only once its end is known, so one is held back. With pictures at
  // 1.00 and 1.02, the first is encoded when the second arrives, to be shown until 1.02.
  SharedPicture held;
  while (std::optional<SharedPicture> next = frames_.Pop()) {
    // After a failed opening the queue is still emptied, so it does not fill up and pass for a
    // slow encoder.
    if (!open) continue;
    if (held) encoder_.AddPicture(*held, (*next)->time);
    held = std::move(*next);
    if (encoder_.Failed()) broken_ = true;
  }
  if (!open) return;
  // Without an end time (dropped unfinished) the last picture is left out.
  if (held && endAt_) encoder_.AddPicture(*held, *endAt_);
  encoder_.EndPictures();
}

void VideoRecording::AddFrame(SharedPicture picture) {
  if (stopping_) return;
  if (broken_) {
    Stop(picture->time);
    return;
  }
  // Read now, because the picture is moved away below.
  const double time = picture->time;
  const bool taken =
      pace_ == Pace::kWait ? frames_.Push(std::move(picture)) : frames_.TryPush(std::move(picture));
  if (!taken) GiveUp(time);
}

void VideoRecording::AddChipWrite(double time, std::uint8_t reg, std::uint8_t value) {
  if (stopping_ || !sound_) return;
  if (!sound_->Write(time, reg, value)) GiveUp(time);
}

void VideoRecording::GiveUp(double time) {
  ReportChipProblem("the recording " + Path() +
                    " stops here: its encoder cannot keep up with the demo");
  Stop(time);
}

// The end time is set before the queue closes: the picture thread reads it once the queue has run
// out.
void VideoRecording::BeginEnd(double time) {
  stopping_ = true;
  endAt_ = time;
  frames_.Close();
  if (sound_) sound_->StartFinish(time);
}

void VideoRecording::Stop(double time) {
  if (stopping_) return;
  BeginEnd(time);
  // The thread's own reference keeps the recording alive until the file is closed.
  closer_ = std::thread([self = shared_from_this()] { self->Complete(); });
}

bool VideoRecording::Finish(double time) {
  // After a Stop the earlier end time stands, and this only waits for the closing.
  if (!stopping_) BeginEnd(time);
  return Complete();
}

// Whoever comes first, the closer or Finish, does the work under the lock; the other waits there
// and gets the same result.
bool VideoRecording::Complete() {
  std::lock_guard lock(finishing_);
  if (finished_) return result_;
  const bool soundOk = sound_ ? sound_->WaitFinished() : false;
  if (pictures_.joinable()) pictures_.join();
  bool ok = WaitOpen() && encoder_.Close();
  // A live recording that stopped because it fell behind has said so; its file is whole.
  if (pace_ == Pace::kWait) ok = ok && soundOk;
  finished_ = true;
  result_ = ok;
  return ok;
}

// The sound of an offline render as a 16-bit stereo WAV file at the chip's own rate.
//
// The header goes out first with empty sizes, and every eighth of a second of sound the
// new samples reach the file and the sizes are brought up to date (RecordingFile), so
// a run cut short at any moment leaves a file that plays up to its last second. The
// last 50 ms or so are held back, to be closed by the end's fade when the recording ends.
//
// The WAVs a render starts at one moment (the mix and the five voices) end at one
// sample. A disk that fills up stops each of them at the update it was making when
// the space ran out, on threads that are not in step; so the files of such a set are
// closed together once the last of them has finished, each cut back to the sound
// that all of them hold, and only the set's first failure is reported.
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "chip/backends.h"
#include "chip/chip_reports.h"
#include "chip/dc_blocker_and_fade.h"
#include "chip/sample_timeline.h"
#include "chip/socket.h"
#include "chip_worker_internal.h"
#include "recorders/chip_recordings.h"
#include "recording_file_internal.h"
#include "wav_writer_internal.h"

namespace {

constexpr int kWavChannels = 2;
constexpr int kWavBytesPerSample = 2;
constexpr int kWavHeaderBytes = 44;
// The RIFF size field counts everything after itself: 36 header bytes and the data.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 36u;
// The file is brought up to date after each eighth of a second of sound (two writes
// in place, no flush to the disk: cheap at any speed of render). It is written on a
// thread of its own, a few rows behind the frames, so what a cut loses stays under a
// second with room to spare.
constexpr std::uint64_t kUpdateBytes = kOplNativeRate / 8 * kWavChannels * kWavBytesPerSample;
std::uint64_t DataLimit = kMaxDataBytes;

void MakeHeader(unsigned char (&h)[kWavHeaderBytes], int rate, std::uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  PutLittleEndian(h + 4, 36 + dataBytes, 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLittleEndian(h + 16, 16, 4);  // size of the format chunk
  PutLittleEndian(h + 20, 1, 2);   // integer PCM
  PutLittleEndian(h + 22, kWavChannels, 2);
  PutLittleEndian(h + 24, static_cast<std::uint32_t>(rate), 4);
  PutLittleEndian(h + 28, static_cast<std::uint32_t>(rate * kWavChannels * kWavBytesPerSample), 4);
  PutLittleEndian(h + 32, kWavChannels * kWavBytesPerSample, 2);
  PutLittleEndian(h + 34, 8 * kWavBytesPerSample, 2);
  std::memcpy(h + 36, "data", 4);
  PutLittleEndian(h + 40, dataBytes, 4);
}

// The WAV recordings that started at one machine time.
class WavSet {
 public:
  // The set begun at machine time `start`, joined, if none of it has ended yet;
  // else a new one. Called where recordings start (the frame loop).
  static std::shared_ptr<WavSet> Join(double start) {
    static std::weak_ptr<WavSet> latest;
    std::shared_ptr<WavSet> set = latest.lock();
    if (set) {
      const std::lock_guard lock(set->mutex_);
      if (set->start_ == start && set->ended_ == 0) {
        ++set->members_;
        return set;
      }
    }
    set = std::make_shared<WavSet>(start);
    latest = set;
    return set;
  }

  explicit WavSet(double start) : start_(start) {}

  // The first problem of any of the files; the others are the same story.
  void Report(std::string_view line) {
    const std::lock_guard lock(mutex_);
    if (reported_) return;
    reported_ = true;
    ReportChipProblem(line);
  }

  // A member has ended with `soundBytes` bytes of sound in its open file (nullptr:
  // dropped unfinished, its file left as it is). The last to end cuts every file
  // back to the least sound any holds and closes them: false if one could not be.
  bool End(std::shared_ptr<RecordingFile> file, std::uint64_t soundBytes) {
    std::vector<Held> files;
    {
      const std::lock_guard lock(mutex_);
      ++ended_;
      if (file) held_.push_back({std::move(file), soundBytes});
      if (ended_ < members_) return true;
      files.swap(held_);
    }
    // Outside the lock: a file that fails here reports through Report.
    std::uint64_t least = std::numeric_limits<std::uint32_t>::max();
    for (const Held& h : files) least = std::min(least, h.soundBytes);
    bool ok = true;
    unsigned char header[kWavHeaderBytes];
    MakeHeader(header, kOplNativeRate, static_cast<std::uint32_t>(least));
    for (Held& h : files) {
      // A failed file may also hold part of an update past the sizes of its header.
      if (h.soundBytes > least || !h.file->Good()) {
        ok = h.file->Cut(kWavHeaderBytes + least, header) && ok;
      }
      ok = h.file->Close(header) && ok;
    }
    return ok;
  }

 private:
  struct Held {  // a member's file, waiting for the others
    std::shared_ptr<RecordingFile> file;
    std::uint64_t soundBytes;
  };

  std::mutex mutex_;
  double start_;
  int members_ = 1;
  int ended_ = 0;
  bool reported_ = false;
  std::vector<Held> held_;
};

class WavRecording final : public ChipOutput {
 public:
  WavRecording(std::unique_ptr<OplCore> core, double start, RegisterFilter filter)
      : filter_(std::move(filter)),
        timeline_(
            std::move(core), kOplNativeRate, start, [this](std::span<const std::int16_t> frames) {
              tail_.Add(frames, [this](std::span<const std::int16_t> ready) { Append(ready); });
            }) {}

  ~WavRecording() override {
    if (set_ && !finished_) set_->End(nullptr, 0);
  }
  WavRecording(const WavRecording&) = delete;
  WavRecording& operator=(const WavRecording&) = delete;

  // The header with empty sizes is the whole file at first: a WAV of no sound. The
  // recording joins the set of those started with it.
  bool Open(const std::string& path, double start) {
    unsigned char header[kWavHeaderBytes];
    MakeHeader(header, kOplNativeRate, 0);
    if (!file_->Open(path) || !file_->Append(header) || !file_->Update(header)) return false;
    set_ = WavSet::Join(start);
    file_->ReportThrough([set = std::weak_ptr(set_)](std::string_view line) {
      if (const std::shared_ptr<WavSet> joined = set.lock()) joined->Report(line);
    });
    return true;
  }

  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    if (filter_ && !filter_(reg, value)) {
      timeline_.RenderUpTo(time);
    } else {
      timeline_.Write(time, reg, value);
    }
  }

  // No Update: the emulator renders only up to each write and at the finish, never
  // at other moments, because where a render is cut changes what some emulators
  // (DOSBox's) produce. The file is brought up to date as the samples come.

  // The file stays open until every recording of the set has finished.
  bool Finish(double time) override {
    if (finished_) return false;
    timeline_.RenderUpTo(time);
    tail_.End([this](std::span<const std::int16_t> end) { Append(end); });
    UpdateFile();
    // From here on the file is the set's: the last recording to finish closes it.
    failedAtEnd_ = !file_->Good() || tooLong_;
    finished_ = true;
    return set_->End(file_, savedBytes_) && !failedAtEnd_;
  }

  bool Failed() const override { return finished_ ? failedAtEnd_ : !file_->Good() || tooLong_; }

 private:
  void Append(std::span<const std::int16_t> frames) {
    if (!file_->Good() || tooLong_) return;
    std::uint64_t bytes = frames.size() * kWavBytesPerSample;
    if (dataBytes_ + bytes > DataLimit) {
      // The sizes in the header are 32-bit: keep the file valid and say where it ends.
      bytes = (DataLimit - dataBytes_) / (kWavChannels * kWavBytesPerSample) *
              (kWavChannels * kWavBytesPerSample);
      tooLong_ = true;
      set_->Report("cannot write " + file_->Path() +
                   ": a WAV file holds at most 4 GiB; the recording stops there");
    }
    unsigned char out[4096];
    std::size_t done = 0;
    const std::size_t samples = bytes / kWavBytesPerSample;
    while (done < samples) {
      const std::size_t n = std::min(samples - done, sizeof out / kWavBytesPerSample);
      for (std::size_t i = 0; i < n; ++i) {
        PutLittleEndian(out + 2 * i, static_cast<std::uint16_t>(frames[done + i]), 2);
      }
      if (!file_->Append(std::span(out, n * kWavBytesPerSample))) return;
      done += n;
    }
    dataBytes_ += bytes;
    if (dataBytes_ - updatedBytes_ >= kUpdateBytes) UpdateFile();
  }

  void UpdateFile() {
    unsigned char header[kWavHeaderBytes];
    MakeHeader(header, kOplNativeRate, static_cast<std::uint32_t>(dataBytes_));
    if (file_->Update(header)) savedBytes_ = dataBytes_;
    updatedBytes_ = dataBytes_;
  }

  RegisterFilter filter_;
  std::shared_ptr<RecordingFile> file_ = std::make_shared<RecordingFile>();
  std::shared_ptr<WavSet> set_;
  EndFadeHold tail_{kOplNativeRate};  // the newest sound, not yet in the file
  SampleTimeline timeline_;
  std::uint64_t dataBytes_ = 0;
  std::uint64_t updatedBytes_ = 0;  // sound in the file as of its last update
  std::uint64_t savedBytes_ = 0;    // sound in the file as of its last update that worked
  bool tooLong_ = false;
  bool finished_ = false;
  bool failedAtEnd_ = false;
};

}  // namespace

void LimitWavSoundBytes(std::uint64_t bytes) {
  DataLimit = bytes == 0 ? kMaxDataBytes : std::min(bytes, kMaxDataBytes);
}

std::unique_ptr<ChipOutput> MakeWavRecording(const std::string& path, const ChipSnapshot& chip,
                                             RegisterFilter filter) {
  auto recording = std::make_unique<WavRecording>(MakeOplCore(chip.backend, kOplNativeRate),
                                                  chip.time, std::move(filter));
  if (!recording->Open(path, chip.time)) return nullptr;
  return recording;
}

// Renders and writes on a thread of its own.
bool StartWavRecording(const std::string& path) {
  const ChipSnapshot chip = ChipNow();
  std::unique_ptr<ChipOutput> recording = MakeWavRecording(path, chip);
  if (!recording) return false;
  for (const ChipRegisterState& r : chip.registers) recording->Write(chip.time, r.reg, r.value);
  return AddChipOutput(OnOwnThread(std::move(recording)));
}

// Every register write of a render as a VGM 1.51 file for one YM3812.
//
// Times are counted in VGM samples (44100 a second) from the start of the
// recording; each write's position is rounded from its own machine time, so the
// waits between writes never drift from the timeline however many there are.
// A recording that ends less than kShortestWait after its last wait loses that
// last fraction of a millisecond.
//
// The file is a whole VGM from the start: its header, then the writes so far and the
// end command. Every half second of the recording the new writes take the end
// command's place, a new one follows them and the header's sizes are brought up to
// date (RecordingFile), so a run cut short at any moment leaves a file that plays up
// to its last second. The GD3 tag is added when the recording finishes.
//
// A name ending in .vgz makes the same file gzip-compressed (GzipGrowing): its
// header in a stored block overwritten in place, the writes compressed and flushed
// at each update, the end command in the closing block after them. The window in
// which a cut leaves it inconsistent is the one the VGM has too: between the write
// of the new bytes with their tail and that of the header (there the sizes lag, here
// gzip's check of the whole), two system calls.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chip/chip_reports.h"
#include "chip/socket.h"
#include "chip_worker_internal.h"
#include "gzip_growing_internal.h"
#include "recorders/chip_recordings.h"
#include "recorders/vgm_tag.h"
#include "recorders/vgz.h"
#include "recording_file_internal.h"

namespace {

constexpr int kVgmRate = 44100;
constexpr std::uint32_t kVgmVersion = 0x151;
constexpr std::uint32_t kYm3812Clock = 3579545;
constexpr int kHeaderBytes = 0x80;
constexpr std::uint8_t kCmdYm3812Write = 0x5A;
constexpr std::uint8_t kCmdWait = 0x61;  // a 16-bit count of samples follows
constexpr std::int64_t kLongestWait = 0xFFFF;
// AdPlug, and with it adplay, skips waits shorter than this, and the song it plays
// would come out shorter by all of them. The writes of one row lie closer than
// this (about 1.2 VGM samples apart), so they share one sample, at most 0.9 ms
// before their own time.
constexpr std::int64_t kShortestWait = 40;
constexpr std::uint8_t kCmdEnd = 0x66;
constexpr std::int64_t kMaxSamples = std::numeric_limits<std::uint32_t>::max();
// The file is brought up to date after each half second of the recording; the writes
// since the last one reach it with the next, so what a cut loses stays under a second.
constexpr std::int64_t kUpdateSamples = kVgmRate / 2;

// What players show of a render's VGM.
const VgmTrack kRenderTrack{"GALVORINE", "", "galvorine"};

class VgmRecording final : public ChipOutput {
 public:
  explicit VgmRecording(double start) : start_(start) {}

  // The header's place first, then at once a file of no writes.
  bool Open(const std::string& path) {
    const unsigned char header[kHeaderBytes] = {};
    if (IsVgzName(path)) gzip_ = std::make_unique<GzipGrowing>();
    if (!file_.Open(path)) return false;
    if (gzip_ && !gzip_->Good()) file_.Fail("zlib could not start");
    if (gzip_) {
      file_.Append(gzip_->Front(header));
      bytes_ = sizeof header;
    } else {
      Emit(header, sizeof header);
    }
    UpdateFile(0);
    return file_.Good();
  }

  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    WaitUntil(time);
    if (tooLong_) return;
    const unsigned char command[3] = {kCmdYm3812Write, reg, value};
    Emit(command, sizeof command);
    if (position_ - updatedAt_ >= kUpdateSamples) UpdateFile(position_);
  }

  // No wait is written here (the next write's wait covers the time): a pause in the
  // writes only brings the file up to date.
  void Update(double time) override {
    const std::int64_t now = std::llround((time - start_) * kVgmRate);
    if (file_.Good() && now - updatedAt_ >= kUpdateSamples) UpdateFile(now);
  }

  bool Finish(double time) override {
    WaitUntil(time);
    std::vector<unsigned char> tail = {kCmdEnd};
    const std::uint32_t gd3At = static_cast<std::uint32_t>(bytes_ + tail.size());
    const std::vector<unsigned char> gd3 = MakeVgmTag(kRenderTrack);
    tail.insert(tail.end(), gd3.begin(), gd3.end());
    unsigned char header[kHeaderBytes];
    MakeHeader(header, tail.size(), gd3At);
    if (!gzip_) return file_.Close(header, tail) && !tooLong_;
    FlushCompressed();
    return file_.Close(gzip_->Front(header), gzip_->End(header, tail)) && !tooLong_;
  }

  bool Failed() const override { return !file_.Good() || tooLong_; }

 private:
  // Waits up to the VGM sample nearest to `time`, unless that is less than
  // kShortestWait ahead: then the write shares the last wait's sample and the
  // difference is carried into the next wait, so nothing drifts.
  void WaitUntil(double time) {
    std::int64_t target = std::llround((time - start_) * kVgmRate);
    if (target > kMaxSamples) {
      if (!tooLong_) {
        ReportChipProblem("cannot write " + file_.Path() +
                          ": a VGM file holds at most 27 hours; the recording stops there");
      }
      tooLong_ = true;
      target = kMaxSamples;
    }
    if (target - position_ < kShortestWait) return;
    while (target > position_) {
      std::int64_t wait = std::min<std::int64_t>(target - position_, kLongestWait);
      if (target - position_ - wait > 0 && target - position_ - wait < kShortestWait) {
        wait -= kShortestWait;  // leave the last piece long enough
      }
      const unsigned char command[3] = {kCmdWait, static_cast<unsigned char>(wait & 0xFF),
                                        static_cast<unsigned char>(wait >> 8)};
      Emit(command, sizeof command);
      position_ += wait;
    }
  }

  void Emit(const unsigned char* data, std::size_t size) {
    if (!gzip_) {
      if (file_.Append(std::span(data, size))) bytes_ += size;
      return;
    }
    if (!file_.Good()) return;
    gzip_->Add(std::span(data, size), compressed_);
    bytes_ += size;
  }

  // The compressed writes so far, up to a whole byte, to the file's next update.
  void FlushCompressed() {
    gzip_->Flush(compressed_);
    file_.Append(compressed_);
    compressed_.clear();
  }

  // The header of a file that holds the writes so far and then tailBytes more (the
  // end command, and at the finish the GD3 tag at gd3At; 0 for none).
  void MakeHeader(unsigned char (&header)[kHeaderBytes], std::size_t tailBytes,
                  std::uint32_t gd3At) const {
    std::fill_n(header, kHeaderBytes, 0);
    std::copy_n("Vgm ", 4, header);  // the four-byte tag, no terminator
    PutLittleEndian(header + 0x04, static_cast<std::uint32_t>(bytes_ + tailBytes - 0x04), 4);
    PutLittleEndian(header + 0x08, kVgmVersion, 4);
    if (gd3At != 0) PutLittleEndian(header + 0x14, gd3At - 0x14, 4);
    PutLittleEndian(header + 0x18, static_cast<std::uint32_t>(position_), 4);
    PutLittleEndian(header + 0x34, kHeaderBytes - 0x34, 4);
    PutLittleEndian(header + 0x50, kYm3812Clock, 4);
    // 0x5C, the YMF262 clock, stays 0: one OPL2, not an OPL3.
  }

  // at: the recording's time of the update, in VGM samples.
  void UpdateFile(std::int64_t at) {
    const unsigned char end[] = {kCmdEnd};
    unsigned char header[kHeaderBytes];
    MakeHeader(header, sizeof end, 0);
    if (gzip_) {
      FlushCompressed();
      file_.Update(gzip_->Front(header), gzip_->End(header, end));
    } else {
      file_.Update(header, end);
    }
    updatedAt_ = at;
  }

  RecordingFile file_;
  std::unique_ptr<GzipGrowing> gzip_;      // for a .vgz
  std::vector<unsigned char> compressed_;  // out of gzip_ since the last update
  double start_;
  std::int64_t position_ = 0;   // VGM samples waited so far
  std::int64_t updatedAt_ = 0;  // VGM samples into the recording at the file's last update
  std::uint64_t bytes_ = 0;
  bool tooLong_ = false;
};

}  // namespace

bool StartVgmRecording(const std::string& path) {
  const ChipSnapshot chip = ChipNow();
  auto recording = std::make_unique<VgmRecording>(chip.time);
  if (!recording->Open(path)) return false;
  for (const ChipRegisterState& r : chip.registers) recording->Write(chip.time, r.reg, r.value);
  return AddChipOutput(OnOwnThread(std::move(recording)));
}

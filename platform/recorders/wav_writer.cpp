// The sound of an offline render as a 16-bit stereo WAV file at the chip's own rate.
//
// The header goes out first with empty sizes and is completed when the recording
// finishes, so the samples can stream to disk as they are rendered.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "chip/socket.h"
#include "recorders/chip_recordings.h"
#include "recording_file_internal.h"
#include "wav_writer_internal.h"

namespace {

constexpr int kWavChannels = 2;
constexpr int kWavBytesPerSample = 2;
constexpr int kWavHeaderBytes = 44;
// The RIFF size field counts everything after itself: 36 header bytes and the data.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 36u;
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

class WavRecording final : public ChipOutput {
 public:
  WavRecording(std::unique_ptr<OplCore> core, double start)
      : timeline_(std::move(core), kOplNativeRate, start,
                  [this](std::span<const std::int16_t> frames) { Append(frames); }) {}

  // The header goes first with empty sizes, so a render cut short still leaves a
  // file that players open.
  bool Open(const std::string& path) {
    unsigned char header[kWavHeaderBytes];
    MakeHeader(header, kOplNativeRate, 0);
    return file_.Open(path) && file_.Append(header);
  }

  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    timeline_.Write(time, reg, value);
  }

  bool Finish(double time) override {
    timeline_.RenderUpTo(time);
    unsigned char header[kWavHeaderBytes];
    MakeHeader(header, kOplNativeRate, static_cast<std::uint32_t>(dataBytes_));
    return file_.Close(header) && !tooLong_;
  }

 private:
  void Append(std::span<const std::int16_t> frames) {
    if (!file_.Good() || tooLong_) return;
    std::uint64_t bytes = frames.size() * kWavBytesPerSample;
    if (dataBytes_ + bytes > DataLimit) {
      // The sizes in the header are 32-bit: keep the file valid and say where it ends.
      bytes = (DataLimit - dataBytes_) / (kWavChannels * kWavBytesPerSample) *
              (kWavChannels * kWavBytesPerSample);
      tooLong_ = true;
      ReportChipProblem("cannot write " + file_.Path() +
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
      if (!file_.Append(std::span(out, n * kWavBytesPerSample))) return;
      done += n;
    }
    dataBytes_ += bytes;
  }

  RecordingFile file_;
  SampleTimeline timeline_;
  std::uint64_t dataBytes_ = 0;
  bool tooLong_ = false;
};

}  // namespace

void LimitWavSoundBytes(std::uint64_t bytes) {
  DataLimit = bytes == 0 ? kMaxDataBytes : std::min(bytes, kMaxDataBytes);
}

bool StartWavRecording(const std::string& path) {
  const ChipSnapshot chip = ChipNow();
  auto recording =
      std::make_unique<WavRecording>(MakeOplCore(chip.backend, kOplNativeRate), chip.time);
  if (!recording->Open(path)) return false;
  for (const ChipRegisterState& r : chip.registers) recording->Write(chip.time, r.reg, r.value);
  return AddChipOutput(std::move(recording));
}

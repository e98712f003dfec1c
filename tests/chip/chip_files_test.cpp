// The recordings of an offline render: the VGM file of register writes and the WAV
// file of the sound, their headers, their timing, and their failures.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "chip/backends.h"
#include "chip/socket.h"
#include "machine/reset.h"
#include "pc/ioports.h"
#include "platform/recorders/wav_writer_internal.h"
#include "recorders/chip_recordings.h"
#include "tests/chip/chip_fixture.h"
#include "tests/support/gunzip.h"
#include "tests/support/port_log.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

class ChipFilesTest : public ChipTest {
 protected:
  // The WAV limit that one test lowers is the format's own again for the next.
  void TearDown() override {
    LimitWavSoundBytes(0);
    ChipTest::TearDown();
  }
  std::string PathOf(const char* name) const { return folder_ / name; }

  // The machine times of the writes delivered to the chip since the log started.
  static std::vector<double> DeliveredTimes() {
    std::vector<double> times;
    for (const OplPortAccess& a : OplPortLog()) {
      if (a.write && a.port == kOplDataPort) times.push_back(a.time);
    }
    return times;
  }

  TempFolder folder_;
};

struct VgmWrite {
  std::int64_t sample;
  int reg, value;
};

// The command stream of a YM3812 VGM: writes with their sample positions; fails
// the test on any other command and checks that the stream ends where GD3 begins.
std::vector<VgmWrite> VgmWrites(const std::vector<unsigned char>& vgm, std::int64_t& waited,
                                std::int64_t& shortestWait) {
  std::vector<VgmWrite> writes;
  waited = 0;
  shortestWait = 1 << 30;
  std::size_t at = 0x34 + Le32(vgm, 0x34);
  for (;;) {
    EXPECT_LT(at, vgm.size());
    if (at >= vgm.size()) break;
    const unsigned char command = vgm[at];
    if (command == 0x5A) {
      writes.push_back({waited, vgm[at + 1], vgm[at + 2]});
      at += 3;
    } else if (command == 0x61) {
      const int wait = Le16(vgm, at + 1);
      shortestWait = std::min<std::int64_t>(shortestWait, wait);
      waited += wait;
      at += 3;
    } else {
      EXPECT_EQ(command, 0x66) << "at " << at;
      ++at;
      break;
    }
  }
  EXPECT_EQ(at, 0x14 + Le32(vgm, 0x14)) << "the GD3 tag follows the end of the stream";
  return writes;
}

TEST_F(ChipFilesTest, VgmHoldsEveryWriteAtItsTimeWithoutDrift) {
  AdvanceTo(0.5);  // the recording's time counts from its start
  const std::string path = PathOf("song.vgm");
  ASSERT_TRUE(StartVgmRecording(path));
  ASSERT_TRUE(StartVgmRecording(PathOf("song.vgz")));  // the same, compressed
  StartOplPortLog();
  ResetOpl();
  // Rows at a spacing that is no whole number of VGM samples, for long enough that
  // a rounding error added up per wait would show.
  const double rowTime = 0.10987654321;
  for (int row = 0; row < 2000; ++row) {
    AdvanceTo(1.0 + row * rowTime);
    StrikeNote(row % 5, 0x100 + row, 4);
  }
  const double end = 1.0 + 2000 * rowTime;
  AdvanceTo(end);
  ASSERT_TRUE(FinishChipOutputs());

  const auto vgm = ReadBytes(path);
  const auto vgz = ReadBytes(PathOf("song.vgz"));
  const auto unpacked = Gunzip(std::string(vgz.begin(), vgz.end()));
  ASSERT_TRUE(unpacked) << "the .vgz is no whole gzip file";
  EXPECT_EQ(*unpacked, std::string(vgm.begin(), vgm.end())) << "the .vgz holds another VGM";
  ASSERT_GE(vgm.size(), 0x80u);
  EXPECT_EQ(std::string(vgm.begin(), vgm.begin() + 4), "Vgm ");
  EXPECT_EQ(Le32(vgm, 0x04), vgm.size() - 4) << "end-of-file offset";
  EXPECT_EQ(Le32(vgm, 0x08), 0x151u) << "version";
  EXPECT_EQ(Le32(vgm, 0x34) + 0x34, 0x80u) << "data offset";
  EXPECT_EQ(Le32(vgm, 0x50), 3579545u) << "YM3812 clock";
  EXPECT_EQ(Le32(vgm, 0x5C), 0u) << "no YMF262";
  const std::size_t gd3 = 0x14 + Le32(vgm, 0x14);
  ASSERT_LT(gd3 + 12, vgm.size());
  EXPECT_EQ(std::string(vgm.begin() + gd3, vgm.begin() + gd3 + 4), "Gd3 ");
  EXPECT_EQ(Le32(vgm, gd3 + 8), vgm.size() - gd3 - 12) << "GD3 length";
  const char title[] = "GALVORINE";
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(Le16(vgm, gd3 + 12 + 2 * i), title[i]) << "title, character " << i;
  }

  std::int64_t waited = 0, shortest = 0;
  const auto writes = VgmWrites(vgm, waited, shortest);
  EXPECT_EQ(Le32(vgm, 0x18), waited) << "total samples";
  EXPECT_EQ(waited, std::llround((end - 0.5) * 44100));
  EXPECT_GE(shortest, 40) << "AdPlug skips shorter waits";

  // Every write, in order, at its own time: never later, and earlier only when it
  // shares the sample of a wait less than 40 samples back.
  const auto& log = OplPortLog();
  const auto times = DeliveredTimes();
  ASSERT_EQ(writes.size(), times.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (!(log[i].write && log[i].port == kOplDataPort)) continue;
    const std::int64_t exact = std::llround((times[k] - 0.5) * 44100);
    EXPECT_EQ(writes[k].reg, log[i - 7].value) << "write " << k;
    EXPECT_EQ(writes[k].value, log[i].value) << "write " << k;
    EXPECT_LE(writes[k].sample, exact) << "write " << k;
    EXPECT_GT(writes[k].sample, exact - 40) << "write " << k;
    ++k;
  }
}

TEST_F(ChipFilesTest, WavHoldsTheSoundSampleExactWithTheTimeline) {
  AdvanceTo(0.25);
  const std::string path = PathOf("song.wav");
  ASSERT_TRUE(StartWavRecording(path));
  StartMemoryRecording(kChipRate);
  ResetOpl();
  SetVoice(0, Voice{.feedback = 3, .modulatorLevel = 20});
  AdvanceTo(0.5);
  StrikeNote(0, 0x244, 4);
  AdvanceTo(1.25);
  ASSERT_TRUE(FinishChipOutputs());

  const auto wav = ReadBytes(path);
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(wav, 16), 16u);
  EXPECT_EQ(Le16(wav, 20), 1) << "PCM";
  EXPECT_EQ(Le16(wav, 22), 2) << "stereo";
  EXPECT_EQ(Le32(wav, 24), 49716u);
  EXPECT_EQ(Le32(wav, 28), 49716u * 4);
  EXPECT_EQ(Le16(wav, 32), 4);
  EXPECT_EQ(Le16(wav, 34), 16);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
  EXPECT_EQ(wav.size() - 44, 49716u * 4) << "one second: sample n at n / 49716 s";

  // The same sound as the chip in memory, started at the same moment.
  const auto& memory = RecordedSamples();
  ASSERT_EQ(memory.size() * 2, wav.size() - 44);
  std::size_t differing = 0, sounding = 0;
  for (std::size_t i = 0; i < memory.size(); ++i) {
    const auto s = static_cast<std::int16_t>(Le16(wav, 44 + 2 * i));
    differing += s != memory[i];
    sounding += s != 0;
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(sounding, memory.size() / 2);
}

// Several recordings at once, started at different moments, each get everything
// from their own start and do not disturb one another; finishing twice is harmless.
TEST_F(ChipFilesTest, RecordingsSideBySide) {
  const std::string a = PathOf("a.wav"), b = PathOf("b.wav"), v = PathOf("c.vgm");
  ASSERT_TRUE(StartWavRecording(a));
  ASSERT_TRUE(StartVgmRecording(v));
  ResetOpl();
  SetVoice(1, Voice{.feedback = 6, .modulatorLevel = 8});
  StrikeNote(1, 0x1CA, 5);
  AdvanceTo(0.4);
  ASSERT_TRUE(StartWavRecording(b));  // joins with the note already sounding
  AdvanceTo(1.0);
  StrikeNote(1, 0x244, 4);
  AdvanceTo(1.5);
  ASSERT_TRUE(FinishChipOutputs());
  const auto wavA = ReadBytes(a), wavB = ReadBytes(b);
  const auto sizeV = fs::file_size(v);
  AdvanceTo(2.0);
  EXPECT_TRUE(FinishChipOutputs());
  EXPECT_EQ(ReadBytes(a), wavA) << "a second finish leaves the files alone";
  EXPECT_EQ(fs::file_size(v), sizeV);

  const std::size_t offset = 44 + std::llround(0.4 * 49716) * 4;
  ASSERT_EQ(wavA.size(), 44 + std::llround(1.5 * 49716) * 4);
  ASSERT_EQ(wavB.size(), 44 + (wavA.size() - offset));
  // From the second note on both chips are in the same state and sound the same: to
  // 1 LSB while each recording's DC blocker, which has its own history, settles (a
  // time constant of 32 ms), and exactly a quarter of a second later.
  auto sample = [](const std::vector<unsigned char>& wav, std::size_t at) {
    return static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8);
  };
  const std::size_t second = std::llround(1.01 * 49716) * 4;
  const std::size_t settled = std::llround(1.26 * 49716) * 4;
  for (std::size_t at = second; at < wavA.size(); at += 2) {
    const int a = sample(wavA, at), b = sample(wavB, at - (offset - 44));
    ASSERT_LE(std::abs(a - b), at < settled ? 1 : 0) << "at " << (at - 44) / 4.0 / 49716 << " s";
  }
}

// The DOSBox core keeps its sample rate in variables of the whole process: a chip
// in memory at 44.1 kHz sounds the same whether or not a WAV recording at the chip's
// own rate was made after it.
TEST_F(ChipFilesTest, ChipsAtTwoRatesEachKeepTheirOwn) {
  std::vector<std::int16_t> sound[2];
  for (int withWav = 0; withWav < 2; ++withWav) {
    ResetChip();
    ResetClock();
    ASSERT_TRUE(SelectOplBackend("woody"));
    StartMemoryRecording(44100);
    if (withWav != 0) {
      ASSERT_TRUE(StartWavRecording(PathOf("beside.wav")));
    }
    ResetOpl();
    SetVoice(0, Voice{.decay = 9, .sustain = 15, .holds = false});
    for (int note = 0; note < 4; ++note) {
      AdvanceTo(0.3 * note);
      StrikeNote(0, 0x244, 4);
    }
    AdvanceTo(1.2);
    sound[withWav] = RecordedSamples();
    ASSERT_TRUE(FinishChipOutputs());
  }
  ASSERT_EQ(sound[0].size(), sound[1].size());
  ASSERT_GT(sound[0].size(), 40000u);
  EXPECT_TRUE(sound[0] == sound[1]);
}

TEST_F(ChipFilesTest, FilesThatCannotBeWrittenAreReported) {
  struct Case {
    bool (*start)(const std::string&);
    std::string path;
    bool starts;
    std::string message;
    std::uint64_t wavLimit = 0;  // bytes of sound a WAV may hold (0: its 4 GiB)
  };
  const std::string missing = PathOf("no-such-folder/out");
  const std::string full = PathOf("full.wav");
  const Case cases[] = {
      {StartWavRecording, missing + ".wav", false,
       "galvorine: cannot write " + missing + ".wav: No such file or directory\n"},
      {StartVgmRecording, missing + ".vgm", false,
       "galvorine: cannot write " + missing + ".vgm: No such file or directory\n"},
      // A full disk is found at the start: a recording is a valid file from then on.
      {StartWavRecording, "/dev/full", false,
       "galvorine: cannot write /dev/full: No space left on device\n"},
      {StartVgmRecording, "/dev/full", false,
       "galvorine: cannot write /dev/full: No space left on device\n"},
      // Cut at its limit (a second of sound here), complete up to there, but not a success.
      {StartWavRecording, full, true,
       "galvorine: cannot write " + full +
           ": a WAV file holds at most 4 GiB; the recording stops there\n",
       4 * 49716 + 3},
  };
  for (const Case& c : cases) {
    ResetChip();
    ResetClock();
    LimitWavSoundBytes(c.wavLimit);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.start(c.path), c.starts) << c.path;
    ResetOpl();
    for (int row = 0; row < 50; ++row) {
      AdvanceTo(row * 0.11);
      StrikeNote(0, 0x244, 4);
    }
    EXPECT_EQ(FinishChipOutputs(), !c.starts) << c.path;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    if (c.wavLimit != 0) {
      const auto wav = ReadBytes(c.path);
      EXPECT_EQ(wav.size(), 44 + c.wavLimit / 4 * 4) << "whole stereo frames up to the limit";
      EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    }
  }
}

}  // namespace

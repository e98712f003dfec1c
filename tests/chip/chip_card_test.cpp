// The sound card's output stage in the recordings: the DC blocker of its AC-coupled
// output, and the fade at the end. (Live sound: chip_live_test.)
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "chip/backends.h"
#include "chip/dc_blocker_and_fade.h"
#include "chip/socket.h"
#include "recorders/chip_recordings.h"
#include "tests/chip/chip_fixture.h"

namespace {

// A first-order high-pass at 5 Hz: an offset is gone, tones pass by |H| = f / sqrt(f^2 + 5^2).
TEST(DcBlocker, TakesAnOffsetAwayAndLetsTheMusicThrough) {
  const struct {
    double hz;  // 0: a constant
    double gain;
  } cases[] = {{0, 0.0}, {2, 0.371}, {20, 0.970}, {50, 0.995}, {440, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    DcBlocker blocker(kChipRate);
    double peak = 0;
    for (int n = 0; n < 2 * kChipRate; ++n) {
      const double x =
          10000.0 * (c.hz == 0 ? 1.0 : std::sin(2 * std::numbers::pi * c.hz * n / kChipRate));
      const double y = blocker(static_cast<float>(x));
      if (n >= kChipRate) peak = std::max(peak, std::abs(y));  // the second second, settled
    }
    EXPECT_NEAR(peak / 10000.0, c.gain, c.hz == 0 ? 1e-4 : 0.002);
  }
}

class ChipCardTest : public ChipTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    ASSERT_TRUE(SelectOplBackend(GetParam()));
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, ChipCardTest, ::testing::Values("nuked", "mame", "woody"),
                         [](const auto& info) { return std::string(info.param); });

// A half sine (waveform 1) is all above zero: a third of its peak is a constant
// offset. What is recorded swings about zero.
TEST_P(ChipCardTest, AHalfSineIsRecordedWithoutItsOffset) {
  StartMemoryRecording(kChipRate);
  ResetOpl();
  SetVoice(0, Voice{.waveform = 1});
  StrikeNote(0, 0x244, 4);
  AdvanceTo(1.0);
  const auto tone = LeftChannel(RecordedSamples(), kChipRate / 2, kChipRate);
  double mean = 0;
  for (double s : tone) mean += s / tone.size();
  EXPECT_GT(Rms(tone), 1000);
  EXPECT_LT(std::abs(mean), 0.002 * Rms(tone));
}

// The end of a recording is a release over its last 200 ms (within the 150 to 300 ms
// a finished sound takes), silent in its last frame: the sound falls by the same
// decibels in every millisecond, so its last 2 ms lie far more than 12 dB under the
// 100 ms before them. What comes before is the sound as it was, and the recording
// keeps its length.
TEST_P(ChipCardTest, ARecordingEndsInAFadeToSilence) {
  const std::string wav = (std::filesystem::temp_directory_path() /
                           ("galvorine-card-" + std::to_string(getpid()) + ".wav"))
                              .string();
  auto record = [&](double end) {
    ResetChip();
    ResetClock();
    EXPECT_TRUE(SelectOplBackend(GetParam()));
    EXPECT_TRUE(StartWavRecording(wav));
    StartMemoryRecording(kChipRate);
    ResetOpl();
    SetVoice(0, Voice{.feedback = 3, .modulatorLevel = 20});
    StrikeNote(0, 0x244, 4);
    AdvanceTo(end);
    EXPECT_TRUE(FinishChipOutputs());
    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::int16_t> frames((bytes.size() - 44) / 2);
    std::memcpy(frames.data(), bytes.data() + 44, 2 * frames.size());
    EXPECT_EQ(frames, RecordedSamples()) << "the WAV file and memory end alike";
    return frames;
  };
  // The longer one sounds on, unreleased, over the whole of the shorter one's release.
  const std::vector<std::int16_t> cut = record(0.5), longer = record(0.8);
  std::filesystem::remove(wav);
  const std::size_t frames = cut.size() / 2, fade = EndFadeFrames(kChipRate);
  ASSERT_EQ(frames, static_cast<std::size_t>(kChipRate / 2));
  ASSERT_EQ(fade, 9943u);
  for (const double x : {0.25, 0.5, 0.75}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(20 * std::log10(EndFadeGain(static_cast<std::size_t>(x * fade) - 1, fade)), -48 * x,
                0.05);
  }
  EXPECT_TRUE(std::equal(cut.begin(), cut.end() - 2 * fade, longer.begin()));
  for (std::size_t k = 0; k < fade; ++k) {
    const std::size_t at = 2 * (frames - fade + k);
    SCOPED_TRACE(k);
    ASSERT_EQ(cut[at], cut[at + 1]);
    ASSERT_LE(std::abs(cut[at] - longer[at] * EndFadeGain(k, fade)), 0.5);
  }
  EXPECT_EQ(cut[cut.size() - 1], 0);
  const std::size_t ms = kChipRate / 1000;
  EXPECT_LT(Rms(LeftChannel(cut, frames - 2 * ms, frames)),
            Rms(LeftChannel(cut, frames - 102 * ms, frames - 2 * ms)) / 4)  // 12 dB
      << "the release dies away";
  EXPECT_GT(Rms(LeftChannel(longer, frames - fade, frames)), 1000) << "it faded a sounding note";
}

}  // namespace

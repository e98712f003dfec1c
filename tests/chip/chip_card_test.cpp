// The sound card's output stage in the recordings: the DC blocker of its AC-coupled
// output, and the fade at the end. (Live sound: chip_live_test.)
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <span>
#include <vector>

#include "chip/backends.h"
#include "chip/dc_blocker_and_fade.h"
#include "chip/socket.h"
#include "machine/bus.h"
#include "pc/ioports.h"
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

// A recording hands its sound on as it comes, holding back only what the end's fade
// can reach: whatever the length and however it arrives, what comes out is the sound
// faded as a whole, and no more than the close stays behind.
TEST(EndFadeHold, HoldsBackOnlyTheCloseAndFadesAsTheWholeIsFaded) {
  const std::size_t close = static_cast<std::size_t>(kEndCloseSeconds * kChipRate);
  for (const std::size_t frames :
       {std::size_t{0}, std::size_t{1}, close / 2, close, EndFadeFrames(kChipRate) - 1,
        EndFadeFrames(kChipRate), std::size_t{3 * kChipRate}}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{441}, std::size_t{100000}}) {
      SCOPED_TRACE(testing::Message() << frames << " frames in pieces of " << piece);
      std::vector<std::int16_t> sound(2 * frames);
      for (std::size_t k = 0; k < sound.size(); ++k)
        sound[k] = static_cast<std::int16_t>(12000 * std::sin(0.01 * static_cast<double>(k)));
      std::vector<std::int16_t> whole = sound;
      FadeOutEnd(whole, kChipRate);
      EndFadeHold hold(kChipRate);
      std::vector<std::int16_t> out;
      const auto take = [&](std::span<const std::int16_t> ready) {
        out.insert(out.end(), ready.begin(), ready.end());
      };
      for (std::size_t at = 0; at < sound.size(); at += 2 * piece) {
        const std::size_t n = std::min(2 * piece, sound.size() - at);
        hold.Add(std::span<const std::int16_t>(sound.data() + at, n), take);
        EXPECT_LE(at + n - out.size(), 2 * (close + 3)) << "held back more than the close";
      }
      hold.End(take);
      EXPECT_EQ(out, whole);
    }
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

// The end of a run is a release: every sounding voice is keyed off at the last
// frame and the recording goes on for the 250 ms a finished sound takes, silent in
// its last frame. The instrument's own release shapes the tail, sample for sample
// as a key-off written at that moment; a gain closing over the last 50 ms ends even
// a slow release, its last 2 ms more than 12 dB under the 100 ms before them, and no
// step between two samples of the tail is larger than the music's own.
TEST_P(ChipCardTest, ARecordingEndsInAReleaseToSilence) {
  const std::string wav = (std::filesystem::temp_directory_path() /
                           ("galvorine-card-" + std::to_string(getpid()) + ".wav"))
                              .string();
  constexpr double kLastFrame = 0.5;
  // By the run's end, or (for comparison) by a key-off written at that moment and
  // the release rendered before an end without one.
  auto record = [&](int release, bool byHand) {
    ResetChip();
    ResetClock();
    EXPECT_TRUE(SelectOplBackend(GetParam()));
    EXPECT_TRUE(StartWavRecording(wav));
    StartMemoryRecording(kChipRate);
    ResetOpl();
    SetVoice(0, Voice{.feedback = 3, .modulatorLevel = 20, .release = release});
    StrikeNote(0, 0x244, 4);
    if (byHand) {
      const BusCard card = OplSocketCard();
      card.write(kOplAddressPort, kOplKeyBlock + 0);
      AdvanceTo(kLastFrame);
      card.write(kOplDataPort, 4 << kOplBlockShift | 0x244 >> kOplFnumberLowBits);
      AdvanceTo(kLastFrame + kEndFadeSeconds);
      EXPECT_TRUE(FinishChipOutputs());
    } else {
      AdvanceTo(kLastFrame);
      EXPECT_TRUE(ReleaseAndFinishChipOutputs());
    }
    std::ifstream in(wav, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::int16_t> frames((bytes.size() - 44) / 2);
    std::memcpy(frames.data(), bytes.data() + 44, 2 * frames.size());
    EXPECT_EQ(frames, RecordedSamples()) << "the WAV file and memory end alike";
    return frames;
  };
  const struct {
    int release;
    bool fallsAway;  // within the release, by itself
  } cases[] = {{9, true}, {1, false}};
  const std::size_t ms = kChipRate / 1000, fade = EndFadeFrames(kChipRate);
  const std::size_t last = static_cast<std::size_t>(kLastFrame * kChipRate);
  ASSERT_EQ(fade, 12429u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    const std::vector<std::int16_t> end = record(c.release, false),
                                    byHand = record(c.release, true);
    std::filesystem::remove(wav);
    const std::size_t frames = end.size() / 2;
    ASSERT_EQ(frames, last + fade) << "the release comes after the last frame";
    EXPECT_EQ(end, byHand) << "the tail is the instrument's own release";
    EXPECT_EQ(end[end.size() - 1], 0);
    const auto before = LeftChannel(end, last - 100 * ms, last);
    const auto late = LeftChannel(end, last + 150 * ms, last + 190 * ms);
    if (c.fallsAway) {
      EXPECT_LT(Rms(late), Rms(before) / 10) << "the release falls away";
    } else {
      EXPECT_GT(Rms(late), Rms(before) / 2) << "a slow release still sounds";
    }
    EXPECT_LE(4 * Rms(LeftChannel(end, frames - 2 * ms, frames)),  // 12 dB
              Rms(LeftChannel(end, frames - 102 * ms, frames - 2 * ms)))
        << "the release dies away";
    double step = 0, ownStep = 0;
    const auto tail = LeftChannel(end, last - 1, frames);
    for (std::size_t i = 1; i < tail.size(); ++i)
      step = std::max(step, std::abs(tail[i] - tail[i - 1]));
    const auto music = LeftChannel(end, 100 * ms, last);
    for (std::size_t i = 1; i < music.size(); ++i)
      ownStep = std::max(ownStep, std::abs(music[i] - music[i - 1]));
    EXPECT_LE(step, ownStep) << "no click";
  }
}

}  // namespace

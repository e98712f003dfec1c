// The sound of each emulated chip: pitch, the moment each write is heard, levels.
#include <algorithm>
#include <cstdlib>

#include "chip/backends.h"
#include "chip/socket.h"
#include "machine/reset.h"
#include "machine/timeline.h"
#include "recorders/chip_recordings.h"
#include "tests/chip/chip_fixture.h"

namespace {

class ChipSoundTest : public ChipTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ChipTest::SetUp();
    ASSERT_TRUE(SelectOplBackend(GetParam()));
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, ChipSoundTest, ::testing::Values("nuked", "mame", "woody"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(ChipSoundTest, NotesSoundAtTheirFNumbersPitch) {
  struct Case {
    int fnum, block, rate;
  };
  const Case cases[] = {
      {0x244, 4, kChipRate},  // 440 Hz
      {0x1CA, 2, kChipRate},  // 87 Hz, low in the bass
      {0x2AE, 6, kChipRate},  // 2082 Hz
      {0x16B, 5, 44100},      // 552 Hz, with the chip run at another output rate
      {0x244, 4, 48000},
  };
  for (const Case& c : cases) {
    ResetChip();
    ASSERT_TRUE(SelectOplBackend(GetParam()));
    StartMemoryRecording(c.rate);
    ResetOpl();
    SetVoice(0, Voice{});
    StrikeNote(0, c.fnum, c.block);
    AdvanceTo(MachineTime() + 1.2);
    const auto tone = LeftChannel(RecordedSamples(), c.rate / 5, c.rate);
    const double expected = NoteFrequency(c.fnum, c.block);
    EXPECT_NEAR(Cents(ZeroCrossingFrequency(tone, c.rate), expected), 0, 3)
        << expected << " Hz at " << c.rate;
  }
}

// A note struck in two successive rows, 0.11 s apart, is heard twice: between the
// rows its envelope has decayed, and the second key-on starts a new attack at the
// moment of the write, not at the start or the end of some block of samples.
TEST_P(ChipSoundTest, ANoteStruckInTwoRowsIsHeardTwice) {
  StartMemoryRecording(kChipRate);
  ResetOpl();
  SetVoice(0, Voice{.decay = 9, .sustain = 15, .holds = false});
  const double rows[] = {0.1, 0.21};
  for (double row : rows) {
    AdvanceTo(row);
    StrikeNote(0, 0x244, 4);
  }
  AdvanceTo(0.3);
  const auto& samples = RecordedSamples();
  auto level = [&](double from, double to) {
    return Rms(LeftChannel(samples, static_cast<std::size_t>(from * kChipRate),
                           static_cast<std::size_t>(to * kChipRate)));
  };
  // The attack starts where the key-on write lands; the first rising zero-crossing
  // section with sound above a small threshold is its onset.
  auto onset = [&](double from) {
    for (auto i = static_cast<std::size_t>(from * kChipRate); 2 * i < samples.size(); ++i) {
      if (std::abs(samples[2 * i]) > 300) return static_cast<double>(i) / kChipRate;
    }
    return -1.0;
  };
  EXPECT_EQ(level(0.0, 0.099), 0) << "silent before the first row";
  const double decayed = level(0.20, 0.2095);
  const double struck = level(0.2115, 0.221);
  EXPECT_GT(level(0.1015, 0.111), 4 * decayed) << "the first note has decayed by the second row";
  EXPECT_GT(struck, 4 * decayed) << "the second attack";
  // The key-on write comes about 75 us after the row starts (the key-off and the
  // F-number go first), and the attack follows within a few samples.
  EXPECT_NEAR(onset(0.1), 0.1, 0.0005);
  EXPECT_NEAR(onset(0.2098), 0.21, 0.0005);
}

// Five voices at full volume, both operators at attenuation 0 and feedback at its
// maximum, all struck together on one note so that their peaks add up: the most
// the demo's five channels can ever sum to. It must not reach 16-bit full scale.
// Nor may five voices saturate on the way, inside the chip: five sine voices at
// full volume peak at five times one.
TEST_P(ChipSoundTest, FiveVoicesAtFullVolumeNeverClip) {
  struct Case {
    int connection, waveform;
  };
  const Case cases[] = {{0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}};
  auto peakOf = [](int voices, const Voice& voice, int block = 4) {
    ResetChip();
    EXPECT_TRUE(SelectOplBackend(GetParam()));
    StartMemoryRecording(kChipRate);
    ResetOpl();
    for (int ch = 0; ch < voices; ++ch) SetVoice(ch, voice);
    for (int ch = 0; ch < voices; ++ch) StrikeNote(ch, 0x244, block);
    AdvanceTo(MachineTime() + 0.3);
    int peak = 0;
    for (std::int16_t s : RecordedSamples()) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
  };
  for (const Case& c : cases) {
    const Voice full{.connection = c.connection,
                     .feedback = 7,
                     .modulatorLevel = 0,
                     .carrierLevel = 0,
                     .waveform = c.waveform};
    const int one = peakOf(1, full);
    const int five = peakOf(5, full);
    SCOPED_TRACE(::testing::Message() << "connection " << c.connection << ", waveform "
                                      << c.waveform << ": one voice " << one << ", five " << five);
    EXPECT_LT(five, 32767);
    EXPECT_GT(five, 10000);
  }
  // At 55 Hz the voices, struck 75 us apart, still peak together.
  const Voice sine{.modulatorLevel = 63, .carrierLevel = 0};
  const int one = peakOf(1, sine, 1);
  EXPECT_NEAR(peakOf(5, sine, 1), 5 * one, 0.01 * 5 * one);
}

TEST_P(ChipSoundTest, BothStereoChannelsCarryTheOneChipOutput) {
  StartMemoryRecording(kChipRate);
  ResetOpl();
  SetVoice(0, Voice{.feedback = 5, .modulatorLevel = 10});
  StrikeNote(0, 0x244, 4);
  AdvanceTo(0.2);
  const auto& samples = RecordedSamples();
  bool sounded = false;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    ASSERT_EQ(samples[i], samples[i + 1]) << "frame " << i / 2;
    sounded = sounded || samples[i] != 0;
  }
  EXPECT_TRUE(sounded);
}

using ChipTimelineTest = ChipTest;

// Sample n of a recording is the sound at n / rate after its start: the count of
// frames follows the machine timeline exactly, whatever the chip does meanwhile.
TEST_F(ChipTimelineTest, RecordingLengthFollowsTheMachineTimeline) {
  const std::pair<const char*, int> cases[] = {
      {"nuked", kChipRate}, {"mame", 44100}, {"woody", 48000}, {"none", kChipRate}};
  for (const auto& [backend, rate] : cases) {
    ResetChip();
    ResetClock();
    ASSERT_TRUE(SelectOplBackend(backend));
    AdvanceTo(0.25);  // nothing before the start is recorded
    StartMemoryRecording(rate);
    ResetOpl();
    AdvanceTo(1.25);
    EXPECT_EQ(RecordedSamples().size(), 2u * rate) << backend;
    AdvanceTo(1.75);
    EXPECT_TRUE(FinishChipOutputs());
    EXPECT_EQ(RecordedSamples().size(), 3u * rate) << backend;
  }
}

TEST_F(ChipTimelineTest, NoChipIsSilent) {
  ASSERT_TRUE(SelectOplBackend("none"));
  StartMemoryRecording(kChipRate);
  ResetOpl();
  SetVoice(0, Voice{});
  StrikeNote(0, 0x244, 4);
  AdvanceTo(0.5);
  const auto& samples = RecordedSamples();
  EXPECT_FALSE(samples.empty());
  EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));
}

// An output started while a note sounds takes the chip as it stands: the note is
// heard from its first sample, not lost with the writes made before the start.
TEST_F(ChipTimelineTest, ALateRecordingStartsFromTheChipsState) {
  ResetOpl();
  SetVoice(0, Voice{});
  StrikeNote(0, 0x244, 4);
  AdvanceTo(1.0);
  StartMemoryRecording(kChipRate);
  AdvanceTo(1.5);
  const auto tone = LeftChannel(RecordedSamples(), kChipRate / 20, kChipRate / 2);
  EXPECT_GT(Rms(tone), 1000);
  EXPECT_NEAR(Cents(ZeroCrossingFrequency(tone, kChipRate), NoteFrequency(0x244, 4)), 0, 3);
}

}  // namespace

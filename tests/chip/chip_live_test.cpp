// Live sound through SDL, with SDL's file-writing "disk" driver standing in for a
// sound card, and with drivers that cannot open.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "chip/backends.h"
#include "chip/dc_blocker_and_fade.h"
#include "chip/socket.h"
#include "hosts/live.h"
#include "machine/timeline.h"
#include "tests/chip/chip_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// What the program last asked of SDL for a sound device, and what it got.
struct DeviceRequest {
  bool made = false;
  SDL_AudioSpec want{}, have{};
  int allowedChanges = -1;
};
DeviceRequest LastDevice;

}  // namespace

// Stands between the program and SDL's own SDL_OpenAudioDevice (which it calls on)
// to see the device's format as it was opened.
extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* name, int capture,
                                                 const SDL_AudioSpec* want, SDL_AudioSpec* have,
                                                 int allowedChanges) {
  using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  static const auto open = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
  SDL_AudioSpec got{};
  const SDL_AudioDeviceID device =
      open(name, capture, want, have != nullptr ? have : &got, allowedChanges);
  LastDevice = {device != 0, *want, have != nullptr ? *have : got, allowedChanges};
  return device;
}

namespace {

class ChipLiveTest : public ChipTest {
 protected:
  void TearDown() override {
    ChipTest::TearDown();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }

  // SDL's disk driver stands in for the sound card, writing what it plays to a file.
  void UseDiskSoundCard() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
  }
  // Frames the "sound card" has played so far (as far as its file shows them yet).
  std::size_t PlayedFrames() const {
    std::error_code error;
    const auto bytes = fs::file_size(raw_, error);
    return error ? 0 : static_cast<std::size_t>(bytes / 4);
  }
  // Waits until the card has played `frames` more frames than `from`, by its own
  // clock, however slowly a loaded machine lets it run; false if it stops playing.
  bool WaitUntilPlayed(std::size_t from, std::size_t frames) const {
    constexpr auto kStalled = std::chrono::seconds(20);
    for (auto since = std::chrono::steady_clock::now(); PlayedFrames() < from + frames;) {
      if (std::chrono::steady_clock::now() - since > kStalled) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // What the "sound card" played: interleaved stereo frames.
  std::vector<std::int16_t> Played() {
    std::ifstream in(raw_, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    fs::remove(raw_);
    std::vector<std::int16_t> frames(bytes.size() / 2);
    if (!frames.empty()) std::memcpy(frames.data(), bytes.data(), 2 * frames.size());
    return frames;
  }

  const TempFolder folder_;
  const fs::path raw_ = folder_.path() / "played.raw";
};

// The frame loop's writes reach the sound: a note struck live is heard at its pitch.
TEST_F(ChipLiveTest, ANoteStruckLiveIsHeard) {
  UseDiskSoundCard();
  ::testing::internal::CaptureStderr();
  StartLiveAudio();
  ResetOpl();
  SetVoice(0, Voice{});
  StrikeNote(0, 0x244, 4);
  // The disk driver takes sound at the pace of a sound card.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(FinishChipOutputs());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("galvorine:"), std::string::npos) << err;  // SDL announces its driver

  const std::vector<std::int16_t> frames = Played();
  ASSERT_GT(frames.size(), 2u * kChipRate / 5) << "at least 0.2 s of sound";
  // Measure from 50 ms after the note is first heard (past the attack, and past the
  // card's DC blocker settling, however late a loaded machine started the sound) to
  // 20 ms before the end's fade.
  std::size_t onset = 0;
  while (2 * onset < frames.size() && std::abs(frames[2 * onset]) < 500) ++onset;
  const std::size_t from = onset + kChipRate / 20;
  const std::size_t to = frames.size() / 2 - kChipRate / 50;
  ASSERT_GT(to, from + kChipRate / 10) << "at least 0.1 s of the note before the fade";
  const auto tone = LeftChannel(frames, from, to);
  EXPECT_GT(Rms(tone), 1000);
  EXPECT_NEAR(Cents(ZeroCrossingFrequency(tone, kChipRate), NoteFrequency(0x244, 4)), 0, 3);
}

// The callback fills 16-bit stereo at the chip's rate, so the device must be opened
// with exactly that; SDL converts for a sound card that runs otherwise.
TEST_F(ChipLiveTest, TheDeviceOpensInStereoAtTheChipsRate) {
  UseDiskSoundCard();
  LastDevice = {};
  StartLiveAudio();
  ASSERT_TRUE(LastDevice.made) << "no sound device was opened";
  EXPECT_TRUE(FinishChipOutputs());
  Played();
  for (const SDL_AudioSpec& device : {LastDevice.want, LastDevice.have}) {
    EXPECT_EQ(device.channels, 2);
    EXPECT_EQ(device.freq, kChipRate);
    EXPECT_EQ(device.format, AUDIO_S16SYS);
  }
  EXPECT_EQ(LastDevice.allowedChanges, 0) << "SDL converts; the callback never sees another format";
}

// Live, the writes of a row come microseconds apart in real time, the key-off and
// the key-on of a struck note often within one sample: the note must still start a
// new attack, or a repeated note would not sound again.
TEST_F(ChipLiveTest, ANoteStruckTwiceLiveIsHeardTwice) {
  UseDiskSoundCard();
  StartRealClock();
  StartLiveAudio();
  ResetOpl();
  SetVoice(0, Voice{.decay = 9, .sustain = 15, .holds = false});
  StrikeNote(0, 0x244, 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  StrikeNote(0, 0x244, 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_TRUE(FinishChipOutputs());
  StartSimulatedClock(12 * 3600.0);

  const std::vector<std::int16_t> frames = Played();
  // Two onsets: runs of sound that start after at least 5 ms of near silence.
  const auto left = LeftChannel(frames, 0, frames.size() / 2);
  int onsets = 0;
  std::size_t quiet = kChipRate;
  for (std::int16_t sample : left) {
    if (std::abs(sample) > 1500) {
      if (quiet > kChipRate / 200) ++onsets;
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  EXPECT_EQ(onsets, 2);
}

// The sound card's output: a half sine's offset taken away (its AC coupling) while
// the note sounds, and when the sound ends a release instead of a cut: the note is
// keyed off and falls at its own release rate, and a gain closing over the last
// 50 ms ends it in silence. Half a second of the note is measured by the card's own
// clock, not the test's, and the release is found where the card's buffers begin
// (the one in which the key-off is heard), so a loaded machine changes neither.
TEST_F(ChipLiveTest, LiveSoundHasNoOffsetAndReleasesAtTheEnd) {
  UseDiskSoundCard();
  StartRealClock();
  LastDevice = {};
  StartLiveAudio();
  ASSERT_TRUE(LastDevice.made) << "no sound device was opened";
  ResetOpl();
  SetVoice(0, Voice{.waveform = 1, .release = 8});
  StrikeNote(0, 0x244, 4);
  const bool played = WaitUntilPlayed(PlayedFrames(), kChipRate / 2);
  EXPECT_TRUE(ReleaseAndFinishChipOutputs());
  StartSimulatedClock(12 * 3600.0);
  ASSERT_TRUE(played) << "the card stopped playing";

  const std::vector<std::int16_t> frames = Played();
  const auto left = LeftChannel(frames, 0, frames.size() / 2);
  const std::size_t buffer = LastDevice.have.samples;
  const std::size_t fade = EndFadeFrames(kChipRate), ms = kChipRate / 1000;
  // The sound ends in silence; the release is the stretch before it, from the start
  // of a buffer (its last few frames may round to silence already).
  std::size_t end = left.size();
  while (end > 0 && left[end - 1] == 0) --end;
  ASSERT_GT(end, fade + kChipRate / 4);
  const std::size_t fadeStart = (end - fade + buffer - 1) / buffer * buffer;
  ASSERT_LE(fadeStart + fade, left.size()) << "the card stopped within the release";
  ASSERT_GT(end + fade / 10, fadeStart + fade) << "the sound stops before the release's end";
  const std::vector<double> tone(
      left.begin() + static_cast<std::ptrdiff_t>(fadeStart - kChipRate / 5),
      left.begin() + static_cast<std::ptrdiff_t>(fadeStart));
  double mean = 0;
  for (double s : tone) mean += s / tone.size();
  EXPECT_GT(Rms(tone), 1000);
  EXPECT_LT(std::abs(mean), 0.01 * Rms(tone));
  auto rms = [&](std::size_t from, std::size_t to) {
    return Rms(std::vector<double>(left.begin() + static_cast<std::ptrdiff_t>(from),
                                   left.begin() + static_cast<std::ptrdiff_t>(to)));
  };
  // The key-off lets the note fall well before the gain closes; the last 2 ms are
  // 12 dB under the 100 ms before them, and no step between two samples is larger
  // than the tone's own.
  const std::size_t close = fadeStart + fade;
  EXPECT_LT(rms(fadeStart + 150 * ms, fadeStart + 190 * ms), Rms(tone) / 10)
      << "the note was keyed off";
  EXPECT_LE(4 * rms(close - 2 * ms, close), rms(close - 102 * ms, close - 2 * ms));
  double step = 0, ownStep = 0;
  for (std::size_t i = fadeStart; i <= close && i < left.size(); ++i)
    step = std::max(step, std::abs(left[i] - left[i - 1]));
  for (std::size_t i = 1; i < tone.size(); ++i)
    ownStep = std::max(ownStep, std::abs(tone[i] - tone[i - 1]));
  EXPECT_LE(step, ownStep);
  EXPECT_GT(rms(close - 102 * ms, close - 2 * ms), 0.0) << "the release is heard";
}

// Without a working device the demo goes on silent, after exactly one line.
TEST_F(ChipLiveTest, NoDeviceMeansOneLineAndSilence) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ::testing::internal::CaptureStderr();
  StartLiveAudio();
  ResetOpl();
  StrikeNote(0, 0x244, 4);
  EXPECT_TRUE(FinishChipOutputs());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("galvorine: no sound: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(ChipLiveTest, NoChipOpensNoDevice) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_TRUE(SelectOplBackend("none"));
  ::testing::internal::CaptureStderr();
  StartLiveAudio();
  ResetOpl();
  EXPECT_TRUE(FinishChipOutputs());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace

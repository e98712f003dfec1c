// A recording beside the live demo never holds the frame loop up: when its encoder
// falls behind, it says so once, stops, ignores what the loop still hands it, and
// leaves a whole file. A recording that ends before its first picture leaves none.
// Once stopped and closed it holds nothing more, and a file it cannot make is told
// of once and not left.
#include "recorders/video_recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "chip/socket.h"
#include "machine/reset.h"
#include "machine/timeline.h"
#include "music/opl.h"
#include "pc/opl2.h"
#include "tests/support/temp_folder.h"
#include "tests/video/media_reader.h"

namespace {

// Far more steps than either queue holds: a recording that waited instead of
// giving up would take them all.
constexpr int kSteps = 2000;

SharedPicture Frame(int number) {
  auto picture = std::make_shared<ScreenPicture>();
  picture->pixels.fill(static_cast<std::uint8_t>(number));
  picture->palette.fill(static_cast<std::uint8_t>(number & 63));
  picture->time = MachineTime();
  return picture;
}

void StartClean() {
  ResetChip();
  ResetClock();
}

// Falling behind with the pictures (each step a frame, faster than any encoder) or
// with the sound (each step a row's chip write, while the file is still being
// opened and its encoders started).
TEST(VideoRecording, ALiveRecordingThatFallsBehindStopsOnceAndIgnoresTheRest) {
  TempFolder folder;
  struct Case {
    const char* what;
    bool frames, writes;  // what each step hands the recording
  };
  for (const Case& c : {Case{"pictures", true, false}, Case{"sound", false, true}}) {
    SCOPED_TRACE(c.what);
    StartClean();
    const std::string path = folder / (std::string(c.what) + ".mkv");
    VideoSettings settings;
    settings.kind = VideoKind::kMkv;
    settings.size = {640, 400};
    std::string error;
    testing::internal::CaptureStderr();
    auto recording = StartVideoRecording(path, settings, VideoRecording::Pace::kGiveUp, error);
    ASSERT_TRUE(recording) << error;
    recording->AddFrame(Frame(0));
    int handed = 0;
    for (; handed < kSteps && recording->Recording(); ++handed) {
      SpendBusTime(0.1);
      if (c.frames) recording->AddFrame(Frame(handed + 1));
      if (c.writes) WriteOplRegister(kOplFrequency, static_cast<Integer>(handed & 0xFF));
    }
    EXPECT_FALSE(recording->Recording()) << "it gave up";
    EXPECT_LT(handed, kSteps);
    // The frame loop goes on as if nothing had happened.
    for (int more = 0; more < 100; ++more) {
      SpendBusTime(0.1);
      recording->AddFrame(Frame(more));
      WriteOplRegister(kOplFrequency, static_cast<Integer>(more));
    }
    EXPECT_TRUE(recording->Finish(MachineTime())) << "a recording that gave up is whole";
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "galvorine: the recording " + path +
                        " stops here: its encoder cannot keep up with the demo\n");
    std::vector<DecodedPicture> pictures;
    ASSERT_TRUE(ReadPictures(path, false, pictures, error)) << error;
    EXPECT_GE(pictures.size(), 1u);
    EXPECT_LE(pictures.size(), static_cast<std::size_t>(c.frames ? handed : 1));
    DecodedSound sound;
    ASSERT_TRUE(ReadSound(path, sound, error)) << error;
    ResetChip();
  }
}

// Ended before a single picture, live or offline: no file is left, and the reason
// is said once.
TEST(VideoRecording, ARecordingWithoutAPictureLeavesNoFile) {
  TempFolder folder;
  for (const auto pace : {VideoRecording::Pace::kWait, VideoRecording::Pace::kGiveUp}) {
    for (const VideoKind kind : {VideoKind::kMp4, VideoKind::kMkv, VideoKind::kWebm}) {
      const std::string path = folder / "empty.video";
      SCOPED_TRACE(static_cast<int>(kind));
      StartClean();
      VideoSettings settings;
      settings.kind = kind;
      settings.size = {320, 200};
      std::string error;
      testing::internal::CaptureStderr();
      auto recording = StartVideoRecording(path, settings, pace, error);
      ASSERT_TRUE(recording) << error;
      SpendBusTime(0.5);
      WriteOplRegister(kOplFrequency, 0x41);
      EXPECT_FALSE(recording->Finish(MachineTime()));
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                "galvorine: cannot write " + path +
                    ": the recording ended before its first "
                    "picture\n");
      EXPECT_FALSE(std::filesystem::exists(path));
      ResetChip();
    }
  }
}

// Waits up to `seconds` for done().
template <typename Done>
bool WaitFor(double seconds, Done done) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
       std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

SharedPicture Picture(double time) {
  auto picture = std::make_shared<ScreenPicture>();
  picture->pixels.fill(7);
  picture->palette.fill(21);
  picture->time = time;
  return picture;
}

VideoSettings SmallMkv() {
  VideoSettings settings;
  settings.kind = VideoKind::kMkv;
  settings.size = {320, 200};
  return settings;
}

// What the live window tells the user follows the stages: the file opens, records,
// closes whole; and once closed, nothing holds the recording, its encoder or its
// queues any more (the chip's outputs least of all), though the chip plays on.
TEST(VideoRecording, AStoppedLiveRecordingLetsGoOfAllItTookOnceItsFileIsClosed) {
  ResetChip();
  ResetClock();
  TempFolder folder;
  const std::string path = folder / "short.mkv";
  std::string error;
  auto recording = StartVideoRecording(path, SmallMkv(), VideoRecording::Pace::kGiveUp, error);
  ASSERT_TRUE(recording) << error;
  using Stage = VideoRecording::Stage;
  EXPECT_TRUE(WaitFor(5, [&] { return recording->Now() == Stage::kRecording; }));
  recording->AddFrame(Picture(0));
  SpendBusTime(0.5);
  recording->Stop(MachineTime());
  EXPECT_FALSE(recording->Recording());
  EXPECT_TRUE(WaitFor(5, [&] { return recording->Now() == Stage::kWhole; }))
      << static_cast<int>(recording->Now());
  const std::weak_ptr<VideoRecording> held = recording;
  recording.reset();
  EXPECT_TRUE(WaitFor(5, [&] { return held.expired(); })) << "something still holds it";
  WriteOplRegister(0x20, 1);  // the socket has no way left to it
  std::vector<DecodedPicture> pictures;
  ASSERT_TRUE(ReadPictures(path, false, pictures, error)) << error;
  EXPECT_EQ(pictures.size(), 1u);
  ResetChip();
}

// A file that cannot be made is told of once, where it fails; the recording ends by
// itself with nothing left behind.
TEST(VideoRecording, ALiveRecordingWhoseFileCannotBeMadeEndsRemoved) {
  ResetChip();
  ResetClock();
  TempFolder folder;
  const std::string path = folder / "missing/x.mkv";
  std::string error;
  testing::internal::CaptureStderr();
  auto recording = StartVideoRecording(path, SmallMkv(), VideoRecording::Pace::kGiveUp, error);
  ASSERT_TRUE(recording) << "a live recording opens its file on a thread of its own";
  using Stage = VideoRecording::Stage;
  EXPECT_TRUE(WaitFor(5, [&] { return recording->Now() == Stage::kClosing; }))
      << "it cannot record: " << static_cast<int>(recording->Now());
  recording->AddFrame(Picture(0));
  recording->Stop(MachineTime());
  EXPECT_TRUE(WaitFor(5, [&] { return recording->Now() == Stage::kRemoved; }))
      << static_cast<int>(recording->Now());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "galvorine: cannot write " + path + ": No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(path));
  ResetChip();
}

}  // namespace

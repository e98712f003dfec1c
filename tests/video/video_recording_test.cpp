// A recording beside the live demo never holds the frame loop up: when its encoder
// falls behind, it says so once, stops, ignores what the loop still hands it, and
// leaves a whole file. A recording that ends before its first picture leaves none.
#include "recorders/video_recording.h"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace

// A recording beside the live demo never holds the frame loop up: when its encoder
// falls behind, it says so, stops, and leaves a whole file. Once stopped and closed
// it holds nothing more, and a file it cannot make is told of once and not left.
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
#include "tests/support/temp_folder.h"
#include "tests/video/media_reader.h"

namespace {

TEST(VideoRecording, ALiveRecordingThatFallsBehindStopsInsteadOfWaiting) {
  ResetChip();
  ResetClock();
  TempFolder folder;
  const std::string path = folder / "behind.mkv";
  VideoSettings settings;
  settings.kind = VideoKind::kMkv;
  settings.size = {4800, 4800};  // far more than the encoder can take at this pace
  std::string error;
  testing::internal::CaptureStderr();
  auto recording = StartVideoRecording(path, settings, VideoRecording::Pace::kGiveUp, error);
  ASSERT_TRUE(recording) << error;
  // Frames as fast as the loop can make them, each a tenth of a second of the demo.
  const auto started = std::chrono::steady_clock::now();
  int handed = 0;
  for (; handed < 500 && recording->Recording(); ++handed) {
    auto picture = std::make_shared<ScreenPicture>();
    picture->pixels.fill(static_cast<std::uint8_t>(handed));
    picture->palette.fill(static_cast<std::uint8_t>(handed & 63));
    picture->time = handed * 0.1;
    recording->AddFrame(picture);
  }
  const double spent =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_FALSE(recording->Recording()) << "it gave up";
  EXPECT_LT(handed, 500);
  EXPECT_LT(spent, 2.0) << "the frame loop was never held up";
  EXPECT_TRUE(recording->Finish(handed * 0.1)) << "a recording that gave up is whole";
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("galvorine: the recording " + path +
                      " stops here: its encoder cannot keep up with the demo\n"),
            std::string::npos)
      << said;
  std::vector<DecodedPicture> pictures;
  ASSERT_TRUE(ReadPictures(path, false, pictures, error)) << error;
  EXPECT_GE(pictures.size(), 1u);
  EXPECT_LT(pictures.size(), static_cast<std::size_t>(handed));
  ResetChip();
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

// A recording beside the live demo never holds the frame loop up: when its encoder
// falls behind, it says so, stops, and leaves a whole file.
#include "recorders/video_recording.h"

#include <gtest/gtest.h>

#include <chrono>

#include "chip/socket.h"
#include "machine/reset.h"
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

}  // namespace

// The MP4's rewrite with its index first goes through a temporary file beside it,
// made with mkstemp, given the permissions of the video and closed at once. With
// descriptor 0 free (a program started with standard input closed), the video and
// its temporary file take descriptor 0 in turn, and a check that takes 0 for "no
// file", or a close that skips it, shows here.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/recorders/video_encoder_internal.h"
#include "tests/support/temp_folder.h"
#include "tests/video/av_sync.h"
#include "tests/video/media_reader.h"

namespace {

constexpr int kPictures = 3;
constexpr int kChipRate = 49716;

struct Encoded {
  bool opened = false, closed = false;
  std::string error;
  bool zeroFreeAfter = false;  // descriptor 0 as free at the end as at the start
};

Encoded EncodeWithDescriptorZeroFree(const std::string& path) {
  Encoded result;
  const int input = dup(STDIN_FILENO);
  close(STDIN_FILENO);
  {
    VideoSettings settings;
    settings.kind = VideoKind::kMp4;
    settings.size = {320, 200};
    VideoEncoder encoder(path, settings, 0);
    result.opened = encoder.Open(result.error);
    if (result.opened) {
      ScreenPicture picture;
      for (int k = 0; k < kPictures; ++k) {
        picture.pixels.fill(static_cast<std::uint8_t>(k));
        picture.time = k * 0.1;
        encoder.AddPicture(picture, (k + 1) * 0.1);
      }
      encoder.EndPictures();
      const std::vector<std::int16_t> sound(2 * kChipRate * kPictures / 10, 0);
      encoder.AddSound(sound);
      encoder.EndSound();
      result.closed = encoder.Close();
    }
  }
  result.zeroFreeAfter = fcntl(STDIN_FILENO, F_GETFD) == -1 && errno == EBADF;
  dup2(input, STDIN_FILENO);
  close(input);
  return result;
}

TEST(VideoEncoder, TheMp4IsRewrittenWhenDescriptorZeroIsFree) {
  TempFolder folder;
  const std::string path = folder / "zero.mp4";
  const mode_t mask = umask(027);
  const Encoded encoded = EncodeWithDescriptorZeroFree(path);
  umask(mask);
  ASSERT_TRUE(encoded.opened) << encoded.error;
  EXPECT_TRUE(encoded.closed);
  EXPECT_TRUE(encoded.zeroFreeAfter) << "the temporary file's descriptor is closed";
  // The video keeps the permissions it was created with, not mkstemp's 0600.
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left beside it";
  const std::vector<unsigned char> bytes = av_sync::ReadBytes(path);
  const std::string file(bytes.begin(), bytes.end());
  EXPECT_LT(file.find("moov"), file.find("mdat")) << "rewritten with its index first";
  std::vector<DecodedPicture> pictures;
  std::string error;
  ASSERT_TRUE(ReadPictures(path, false, pictures, error)) << error;
  EXPECT_EQ(pictures.size(), static_cast<std::size_t>(kPictures));
}

}  // namespace

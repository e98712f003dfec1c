// The pictures of an MP4 against the PNGs of their frames. 4:2:0 video keeps one
// colour for each 2x2 block of pixels, so an emulated pixel keeps its own colour only
// when no such block reaches into its neighbour: when the picture enlarges it by
// even factors both ways, as the default size does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/png_reader.h"
#include "tests/host/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/video/media_reader.h"

namespace {

namespace fs = std::filesystem;

// As sharp as the frame's PNG, for a lossy encode: nearly every pixel within a few
// levels of its emulated pixel's colour in each channel.
constexpr int kCloseLevels = 8;
constexpr double kCloseShare = 0.999;

// Frames of both phases: the still logo under the first message, then the first
// frames of the tumbling logo (Phase 1 ends with frame 573).
constexpr int kFrames = 580;
constexpr int kCompared[] = {1, 300, 573, 574, 577, 580};
// A few frames are enough to show what an odd factor does.
constexpr int kOddFrames = 3;

struct Match {
  long close = 0, total = 0;
  int worst = -1;    // the largest difference in any channel
  int x = 0, y = 0;  // where, in the video's pixels
  std::array<int, 3> want{}, got{};
  double Share() const { return total > 0 ? static_cast<double>(close) / total : 0; }
};

std::string Describe(const Match& match, int scaleX, int scaleY) {
  std::ostringstream text;
  text << 100 * match.Share() << "% of the pixels within " << kCloseLevels << " levels; the worst, "
       << match.worst << " levels off, at (" << match.x << ", " << match.y
       << ") in emulated pixel (" << match.x / scaleX << ", " << match.y / scaleY << "): want "
       << match.want[0] << "," << match.want[1] << "," << match.want[2] << ", got " << match.got[0]
       << "," << match.got[1] << "," << match.got[2];
  return text.str();
}

// The picture against its frame's PNG enlarged by whole pixels to the picture's size.
Match Compare(const std::vector<std::uint8_t>& rgb, int width, int height, const PngPicture& png) {
  const int scaleX = width / png.width, scaleY = height / png.height;
  Match match;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* want = &png.rgb[3 * ((y / scaleY) * png.width + x / scaleX)];
      const std::uint8_t* got = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
      int off = 0;
      for (int c = 0; c < 3; ++c) off = std::max(off, std::abs(want[c] - got[c]));
      ++match.total;
      match.close += off <= kCloseLevels;
      if (off > match.worst) {
        match.worst = off;
        match.x = x;
        match.y = y;
        for (int c = 0; c < 3; ++c) {
          match.want[c] = want[c];
          match.got[c] = got[c];
        }
      }
    }
  }
  return match;
}

ProgramSetting Headless(const fs::path& folder) {
  return {folder.string(), {"SDL_AUDIODRIVER=dummy"}, {"DISPLAY", "WAYLAND_DISPLAY"}};
}

// Each test renders its video with the frames' PNGs beside it.
class SharpVideo : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = root_.path() / "sharp";
    fs::create_directories(folder_ / "frames");
    const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
    fs::copy_file(songs / "breath.MTP", folder_ / "breath.MTP");
    fs::copy_file(songs / "breath.MTI", folder_ / "breath.MTI");
  }
  ProgramResult Render(std::vector<std::string> args) {
    args.insert(args.end(), {"--output", "frames/%05d.png"});
    return RunProgram(args, Headless(folder_), root_.path().string());
  }
  std::string At(const std::string& name) const { return (folder_ / name).string(); }
  PngPicture Frame(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "frames/%05d.png", number);
    return ReadPng(At(name));
  }

  TempFolder root_;
  fs::path folder_;
};

TEST_F(SharpVideo, TheDefaultMp4ShowsEveryPixelInItsOwnColour) {
  const ProgramResult result = Render({"--frames", std::to_string(kFrames), "--output", "v.mp4"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "") << "the default size needs no warning";
  int compared = 0;
  std::string error;
  ASSERT_TRUE(ForEachPicture(
      At("v.mp4"),
      [&](int number, const AVFrame* frame) {
        if (std::find(std::begin(kCompared), std::end(kCompared), number) == std::end(kCompared)) {
          return;
        }
        SCOPED_TRACE("frame " + std::to_string(number));
        ASSERT_EQ(frame->format, AV_PIX_FMT_YUV420P);
        ASSERT_EQ(frame->width, 3200);
        ASSERT_EQ(frame->height, 2400);
        const PngPicture png = Frame(number);
        ASSERT_TRUE(png.ok) << png.error;
        const Match match = Compare(RgbOfYuv420(frame), frame->width, frame->height, png);
        EXPECT_GE(match.Share(), kCloseShare) << Describe(match, 10, 12);
        ++compared;
      },
      error))
      << error;
  EXPECT_EQ(compared, static_cast<int>(std::size(kCompared)));
}

// The same measure fails at 5x6: the colours of every second pair of neighbours
// across are averaged. The program says so, in one line naming the even sizes near.
TEST_F(SharpVideo, AnOddFactorBlendsNeighboursAndSaysSo) {
  // Two 4:2:0 videos at the size: still one line.
  const ProgramResult result = Render({"--frames", std::to_string(kOddFrames), "--video-size",
                                       "1600x1200", "--output", "v.mp4", "--output", "v.webm"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  for (const char* words : {"--video-size 1600x1200", "blend", "1280x1200", "1920x1200"}) {
    EXPECT_NE(result.err.find(words), std::string::npos) << words << " in " << result.err;
  }
  int compared = 0;
  std::string error;
  ASSERT_TRUE(ForEachPicture(
      At("v.mp4"),
      [&](int number, const AVFrame* frame) {
        SCOPED_TRACE("frame " + std::to_string(number));
        ASSERT_EQ(frame->width, 1600);
        ASSERT_EQ(frame->height, 1200);
        const PngPicture png = Frame(number);
        ASSERT_TRUE(png.ok) << png.error;
        const Match match = Compare(RgbOfYuv420(frame), frame->width, frame->height, png);
        EXPECT_LT(match.Share(), kCloseShare) << Describe(match, 5, 6);
        // Where colours blend, they are far off, not a few levels.
        EXPECT_GT(match.worst, 40) << Describe(match, 5, 6);
        ++compared;
      },
      error))
      << error;
  EXPECT_EQ(compared, kOddFrames);
}

}  // namespace

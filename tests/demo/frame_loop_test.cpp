// The frame loop seen from outside: an offline render of the first frames of both
// phases, read back as a viewer would see them.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <set>

#include "hosts/options.h"
#include "tests/host/png_reader.h"
#include "tests/host/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using Rgb = std::array<int, 3>;

// A color register on the 0 to 63 scale as the rendered PNG holds it.
Rgb Shown(int r, int g, int b) {
  auto scale = [](int v) { return (v * 255 + 31) / 63; };
  return {scale(r), scale(g), scale(b)};
}

const Rgb kLogoGreen = Shown(21, 63, 21);      // color 10
const Rgb kCaptionYellow = Shown(63, 63, 21);  // color 14
const std::array<Rgb, 4> kShades = {Shown(0, 25, 0), Shown(4, 29, 4), Shown(8, 33, 8),
                                    Shown(12, 37, 12)};
const Rgb kBlack = {0, 0, 0};

struct Frame {
  PngPicture picture;
  Rgb At(int x, int y) const {
    const std::uint8_t* p = &picture.rgb[static_cast<std::size_t>((y * picture.width + x) * 3)];
    return {p[0], p[1], p[2]};
  }
  std::set<std::pair<int, int>> PixelsOf(const Rgb& color) const {
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        if (At(x, y) == color) pixels.insert({x, y});
    return pixels;
  }
};

// One render of 580 frames, shared by the tests below: Phase 1 is 573 frames long.
class FrameLoop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
    for (const char* name : {"breath.MTP", "breath.MTI"})
      fs::copy_file(songs / name, folder_->path() / name);
    fs::create_directories(folder_->path() / "frames");
    result_ = new ProgramResult(RunProgram(
        {"--output", "frames/%05d.png", "--output", "last.png", "--frames", "580", "--opl", "none"},
        {folder_->path().string(), {"SDL_AUDIODRIVER=dummy"}, {"DISPLAY", "WAYLAND_DISPLAY"}},
        folder_->path().string()));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete folder_;
  }
  static Frame Load(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/%05d.png", number);
    Frame frame{ReadPng((folder_->path() / name).string())};
    EXPECT_TRUE(frame.picture.ok) << name << ": " << frame.picture.error;
    return frame;
  }

  static TempFolder* folder_;
  static ProgramResult* result_;
};

TempFolder* FrameLoop::folder_ = nullptr;
ProgramResult* FrameLoop::result_ = nullptr;

TEST_F(FrameLoop, RendersExactlyTheFramesAskedFor) {
  ASSERT_TRUE(result_->exited);
  EXPECT_EQ(result_->exitCode, 0) << result_->err;
  EXPECT_TRUE(fs::exists(folder_->path() / "frames/00580.png"));
  EXPECT_FALSE(fs::exists(folder_->path() / "frames/00581.png"));
  // A PNG name without a number keeps the last frame alone.
  EXPECT_EQ(ReadWholeFile((folder_->path() / "last.png").string()),
            ReadWholeFile((folder_->path() / "frames/00580.png").string()));
  // Each says its pixels are 1.2 times taller than wide.
  for (const char* name : {"frames/00001.png", "frames/00580.png", "last.png"}) {
    const PngShape shape = ReadPngShape((folder_->path() / name).string());
    EXPECT_TRUE(shape.present && shape.across == 6 && shape.down == 5) << name;
  }
}

// The logo stands still for the 573 frames of Phase 1 and turns from frame 574 on,
// the frame the program knows as the first of Phase 2 (where --start-at phase2 starts).
TEST_F(FrameLoop, LogoStandsStillForPhaseOneThenTumbles) {
  const int first = static_cast<int>(kFirstFrameOfPhaseTwo);
  const auto still = Load(1).PixelsOf(kLogoGreen);
  ASSERT_GT(still.size(), 500u);
  for (auto [x, y] : still) {
    EXPECT_TRUE(x >= 50 && x <= 260 && y >= 70 && y <= 90) << x << "," << y;
  }
  for (int number : {2, 100, 300, first - 2, first - 1}) {
    EXPECT_EQ(Load(number).PixelsOf(kLogoGreen), still) << "frame " << number;
  }
  EXPECT_NE(Load(first).PixelsOf(kLogoGreen), still);
  EXPECT_NE(Load(first + 1).PixelsOf(kLogoGreen), Load(first).PixelsOf(kLogoGreen));
}

// A frame is captured when its row wait begins, so the caption printed by frame 1
// shows from frame 2 on, in yellow, on text row 2 only.
TEST_F(FrameLoop, CaptionIsYellowOnTextRowTwo) {
  EXPECT_TRUE(Load(1).PixelsOf(kCaptionYellow).empty());
  const auto caption = Load(2).PixelsOf(kCaptionYellow);
  EXPECT_GT(caption.size(), 300u);
  for (auto [x, y] : caption) EXPECT_TRUE(y >= 8 && y <= 15) << x << "," << y;
}

// The four greens set at start-up shade the scroller, and only the band holds them.
TEST_F(FrameLoop, ScrollerShadesAreTheFourGreensInTheBand) {
  const Frame frame = Load(120);
  for (const Rgb& shade : kShades) {
    const auto pixels = frame.PixelsOf(shade);
    EXPECT_FALSE(pixels.empty()) << shade[0] << "," << shade[1] << "," << shade[2];
    for (auto [x, y] : pixels) EXPECT_TRUE(y >= 175 && y <= 190 && x <= 315) << x << "," << y;
  }
  for (int y = 175; y <= 190; ++y)
    for (int x = 316; x <= 319; ++x) EXPECT_EQ(frame.At(x, y), kBlack) << x << "," << y;
}

}  // namespace

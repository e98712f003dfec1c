// Frames written as PNG read back with the exact colors of the color registers.
#include "recorders/png_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "machine/screen.h"
#include "png_reader.h"
#include "tests/support/temp_folder.h"

namespace {

// The pairs pin the rounding as well as the ends: a plain shift by two would turn 63 into 252, and
// 32 * 255 / 63 is about 129.5, which must come out as 130.
TEST(PngWriter, DacValuesScaleToTheFullByteRange) {
  const std::array<std::pair<int, int>, 6> cases = {
      {{0, 0}, {1, 4}, {21, 85}, {32, 130}, {42, 170}, {63, 255}}};
  for (auto [six, eight] : cases) EXPECT_EQ(ScaleDacToByte(six), eight) << six;
}

TEST(PngWriter, WritesTheScreenAndItsPaletteExactly) {
  TempFolder folder;
  constexpr int kWidth = 320, kHeight = 200;
  std::vector<std::uint8_t> pixels(kWidth * kHeight);
  // As 7 is odd, each run of 256 pixels goes through all 256 palette indexes, and each row starts
  // 192 further on than the last (320 * 7 modulo 256), so a shifted row shows.
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 7);
  std::array<std::uint8_t, 768> palette;
  // Keeps the components within the 6 bits of a DAC value, 0 to 63.
  for (std::size_t k = 0; k < palette.size(); ++k) palette[k] = static_cast<std::uint8_t>(k % 64);

  std::string error;
  std::string path = folder / "frame.png";
  ASSERT_TRUE(WriteIndexedPng(path, kWidth, kHeight, pixels, palette, PixelShape::kScreen, error))
      << error;

  PngPicture picture = ReadPng(path);
  ASSERT_TRUE(picture.ok) << picture.error;
  EXPECT_EQ(picture.width, kWidth);
  EXPECT_EQ(picture.height, kHeight);
  // ReadPng notes this before it asks libpng for RGB, so it tells how the file stores its pixels.
  EXPECT_TRUE(picture.indexed);
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    for (int c = 0; c < 3; ++c) {
      // Pixel 1 holds index 7, whose red is palette[21] = 21, so 85 is expected. The first
      // mismatch ends the test, sparing a message for each of the 192000 components.
      ASSERT_EQ(picture.rgb[3 * k + c], ScaleDacToByte(palette[3 * pixels[k] + c]))
          << "pixel " << k << " component " << c;
    }
  }
}

// The screen's PNG says its pixels are 1.2 times taller than wide (6 a unit
// across, 5 down, no unit); a picture of square pixels says nothing. The chunk is
// all that differs: the same bytes around it, the same pixels.
TEST(PngWriter, TheScreensPixelsCarryTheirShape) {
  TempFolder folder;
  std::vector<std::uint8_t> pixels(320 * 200);
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k % 251);
  std::array<std::uint8_t, 768> palette;
  for (std::size_t k = 0; k < palette.size(); ++k) palette[k] = static_cast<std::uint8_t>(k % 61);
  std::string error;
  const std::string screen = folder / "screen.png", square = folder / "square.png";
  ASSERT_TRUE(WriteIndexedPng(screen, 320, 200, pixels, palette, PixelShape::kScreen, error));
  ASSERT_TRUE(WriteIndexedPng(square, 320, 200, pixels, palette, PixelShape::kSquare, error));

  const PngShape shape = ReadPngShape(screen);
  // Without the chunk the fields below would only hold their defaults.
  ASSERT_TRUE(shape.present) << "no pHYs chunk libpng takes";
  EXPECT_EQ(shape.across, 6u);
  EXPECT_EQ(shape.down, 5u);
  EXPECT_EQ(shape.unit, PNG_RESOLUTION_UNKNOWN);
  EXPECT_FALSE(ReadPngShape(square).present);

  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string withShape = bytes(screen);
  const std::string without = bytes(square);
  // A chunk adds 12 bytes to its data: 4 of length, 4 of type and 4 of CRC.
  ASSERT_EQ(withShape.size(), without.size() + 21) << "one chunk of 9 bytes of data";
  // The signature takes 8 bytes and IHDR 25, so the next chunk starts at 33 and its type at 37.
  EXPECT_EQ(withShape.substr(37, 4), "pHYs") << "right after IHDR";
  // erase changes withShape itself, so the checks of its size and chunk type have to come first.
  EXPECT_EQ(withShape.erase(33, 21), without);
  EXPECT_EQ(ReadPng(screen).rgb, ReadPng(square).rgb);
}

TEST(PngWriter, FailureIsReportedAndLeavesNoFile) {
  TempFolder folder;
  // Eight pixels fit the 4 x 2 picture, leaving the missing folder as the reason to fail; the 4 x
  // 3 one below would need twelve.
  std::vector<std::uint8_t> pixels(4 * 2);
  std::array<std::uint8_t, 768> palette{};
  std::string error;
  EXPECT_FALSE(WriteIndexedPng(folder / "missing/frame.png", 4, 2, pixels, palette,
                               PixelShape::kScreen, error));
  EXPECT_NE(error, "");
  // Pixels that do not match the size are refused, not read past their end.
  error.clear();
  EXPECT_FALSE(
      WriteIndexedPng(folder / "small.png", 4, 3, pixels, palette, PixelShape::kScreen, error));
  EXPECT_NE(error, "");
  EXPECT_FALSE(std::filesystem::exists(folder / "small.png"));
}

// A file size limit fails the writes the way a full disk does.
TEST(PngWriter, WriteThatRunsOutOfRoomLeavesNoFile) {
  TempFolder folder;
  std::vector<std::uint8_t> pixels(320 * 200);
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 31);
  std::array<std::uint8_t, 768> palette{};
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error the writer
  // can report.
  auto savedHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  // Only the soft limit drops, since a process without privileges could not raise a lowered hard
  // limit again.
  tiny.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  std::string error;
  bool written =
      WriteIndexedPng(folder / "big.png", 320, 200, pixels, palette, PixelShape::kScreen, error);
  // Both settings hold for the whole process, so they are put back before any check can report or
  // leave the test, the limit first while the signal is still ignored.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedHandler);
  EXPECT_FALSE(written);
  EXPECT_NE(error, "");
  EXPECT_FALSE(std::filesystem::exists(folder / "big.png"));
}

}  // namespace

// The picture of a video: its size, the shape of its pixels, and the screen scaled
// into it by whole pixels, in RGB and in Y'CbCr.
#include "recorders/video_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "recorders/video_kind.h"

namespace {

TEST(VideoSize, WholeMultiplesOf320x200Only) {
  struct Case {
    std::string text;
    int width, height;  // 0: refused
    int aspectNum, aspectDen;
    std::string inError;
  };
  const Case cases[] = {
      {"1600x1200", 1600, 1200, 1, 1, ""},
      {"3200X2400", 3200, 2400, 1, 1, ""},
      {"320x200", 320, 200, 5, 6, ""},
      {"960x600", 960, 600, 5, 6, ""},
      {"1280x1000", 1280, 1000, 25, 24, ""},
      {"4800x4800", 4800, 4800, 4, 3, ""},
      {"1280x960", 0, 0, 0, 0, "multiple of 320"},
      {"1600x1201", 0, 0, 0, 0, "multiple of 320"},
      {"5120x4800", 0, 0, 0, 0, "at most 4800"},
      {"0x200", 0, 0, 0, 0, "WIDTHxHEIGHT"},
      {"-320x200", 0, 0, 0, 0, "WIDTHxHEIGHT"},
      {"1600", 0, 0, 0, 0, "WIDTHxHEIGHT"},
      {"1600x", 0, 0, 0, 0, "WIDTHxHEIGHT"},
      {"1600x1200x3", 0, 0, 0, 0, "WIDTHxHEIGHT"},
      {"1600 x 1200", 0, 0, 0, 0, "WIDTHxHEIGHT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VideoSize size;
    std::string error;
    const bool ok = ParseVideoSize(c.text, size, error);
    EXPECT_EQ(ok, c.width != 0) << error;
    if (ok) {
      EXPECT_EQ(size.width, c.width);
      EXPECT_EQ(size.height, c.height);
      int num = 0, den = 0;
      size.PixelAspect(num, den);
      EXPECT_EQ(num, c.aspectNum);
      EXPECT_EQ(den, c.aspectDen);
      // Whatever the size, the picture is shown at 4:3.
      EXPECT_EQ(3 * size.width * num, 4 * size.height * den);
    } else {
      EXPECT_NE(error.find(c.inError), std::string::npos) << error;
      EXPECT_NE(error.find(c.text), std::string::npos) << "names the value: " << error;
    }
  }
}

// MP4 and WebM halve the colour both ways, so they are made at even factors unless
// told otherwise; MKV is RGB and keeps every whole factor exact.
TEST(VideoKind, DefaultSizesAreSquarePixelsWithEvenFactorsWhereColourIsHalved) {
  struct Case {
    VideoKind kind;
    bool halves;
    int width, height;
  };
  const Case cases[] = {
      {VideoKind::kMp4, true, 3200, 2400},
      {VideoKind::kWebm, true, 3200, 2400},
      {VideoKind::kMkv, false, 1600, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(HalvesColour(c.kind), c.halves);
    const VideoSize size = DefaultVideoSize(c.kind);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
    int num = 0, den = 0;
    size.PixelAspect(num, den);
    EXPECT_EQ(num, den) << "square pixels";
    EXPECT_EQ(BlendWarning(c.kind, size), "") << "a default that needs no warning";
    const VideoSize asked = VideoSizeFor(c.kind, 960, 600);
    EXPECT_EQ(asked.width, 960);
    EXPECT_EQ(asked.height, 600);
    const VideoSize none = VideoSizeFor(c.kind, 0, 0);
    EXPECT_EQ(none.width, c.width);
    EXPECT_EQ(none.height, c.height);
  }
}

// An odd factor under 4:2:0 renders, with a sentence that names the even sizes
// nearest, within the largest size; MKV never needs one.
TEST(VideoKind, AnOddFactorUnderHalvedColourNamesTheNearestEvenSizes) {
  struct Case {
    VideoKind kind;
    VideoSize size;
    std::string nearest;  // empty: no warning
  };
  const Case cases[] = {
      {VideoKind::kMp4, {1600, 1200}, "1280x1200 or 1920x1200 keep them apart"},
      {VideoKind::kWebm, {960, 600}, "640x400 or 1280x800 keep them apart"},
      {VideoKind::kMp4, {320, 200}, "640x400 keeps them apart"},
      {VideoKind::kMp4, {640, 1000}, "640x800 or 640x1200 keep them apart"},
      {VideoKind::kMp4, {4800, 1200}, "4480x1200 keeps them apart"},
      {VideoKind::kMp4, {640, 4600}, "640x4400 or 640x4800 keep them apart"},
      {VideoKind::kMp4, {1920, 1200}, ""},
      {VideoKind::kWebm, {640, 400}, ""},
      {VideoKind::kMkv, {1600, 1200}, ""},
      {VideoKind::kMkv, {960, 600}, ""},
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.size.width) + "x" + std::to_string(c.size.height);
    SCOPED_TRACE(name);
    const std::string warning = BlendWarning(c.kind, c.size);
    if (c.nearest.empty()) {
      EXPECT_EQ(warning, "");
      continue;
    }
    EXPECT_NE(warning.find("--video-size " + name), std::string::npos) << warning;
    EXPECT_NE(warning.find("colours will blend"), std::string::npos) << warning;
    EXPECT_NE(warning.find(c.nearest), std::string::npos) << warning;
    EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line: " << warning;
  }
}

// A screen in which every pixel differs from its neighbours, in 256 distinct colours.
ScreenPicture Busy() {
  ScreenPicture picture;
  for (int k = 0; k < 256; ++k) {
    picture.palette[3 * k] = static_cast<std::uint8_t>(k & 63);
    picture.palette[3 * k + 1] = static_cast<std::uint8_t>((k * 7) & 63);
    picture.palette[3 * k + 2] = static_cast<std::uint8_t>(k >> 2);
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      picture.pixels[y * 320 + x] = static_cast<std::uint8_t>(x * 3 + y * 17);
  }
  return picture;
}

TEST(VideoPicture, EveryEmulatedPixelBecomesAWholeBlockOfItsColour) {
  const ScreenPicture picture = Busy();
  for (const VideoSize size : {VideoSize{1600, 1200}, VideoSize{960, 600}, VideoSize{320, 400}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const int stride = size.width * 3 + 16;  // rows padded, as FFmpeg's are
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(stride) * size.height, 0xAA);
    ScaleToRgb(picture, size, rgb.data(), stride);
    long wrong = 0;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const int index = picture.pixels[(y / size.ScaleY()) * 320 + x / size.ScaleX()];
        for (int c = 0; c < 3; ++c) {
          const int expected = (picture.palette[3 * index + c] * 255 + 31) / 63;
          wrong += rgb[static_cast<std::size_t>(y) * stride + 3 * x + c] != expected;
        }
      }
      wrong += rgb[static_cast<std::size_t>(y) * stride + size.width * 3] != 0xAA;  // padding kept
    }
    EXPECT_EQ(wrong, 0);
  }
}

struct Yuv420 {
  VideoSize size;
  std::vector<std::uint8_t> y, cb, cr;
  explicit Yuv420(VideoSize s)
      : size(s),
        y(static_cast<std::size_t>(s.width) * s.height),
        cb(y.size() / 4),
        cr(y.size() / 4) {}
  void From(const ScreenPicture& picture) {
    std::uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
    const int strides[3] = {size.width, size.width / 2, size.width / 2};
    ScaleToYuv420(picture, size, planes, strides);
  }
};

TEST(VideoPicture, StudioRangeBt709WithChromaAveragedOverWhatItCovers) {
  ScreenPicture picture{};
  // Colour 1 is pure red, colour 2 white; the rest stays black.
  picture.palette[3] = 63;
  picture.palette[6] = picture.palette[7] = picture.palette[8] = 63;
  // Column 0 red, column 1 black, column 2 white, all the way down.
  for (int y = 0; y < 200; ++y) {
    picture.pixels[y * 320] = 1;
    picture.pixels[y * 320 + 2] = 2;
  }
  Yuv420 three({960, 600});
  three.From(picture);
  // Luma: whole blocks of three, red 63, black 16, white 235.
  EXPECT_EQ(three.y[0], 63);
  EXPECT_EQ(three.y[2], 63);
  EXPECT_EQ(three.y[3], 16);
  EXPECT_EQ(three.y[6], 235);
  EXPECT_EQ(three.y[9], 16);
  // Chroma: sample 0 covers output columns 0-1 (red), sample 1 columns 2-3 (red and
  // black), sample 3 columns 6-7 (white), sample 5 columns 10-11 (black).
  EXPECT_EQ(three.cb[0], 102);
  EXPECT_EQ(three.cr[0], 240);
  EXPECT_EQ(three.cb[1], 115);
  EXPECT_EQ(three.cr[1], 184);
  EXPECT_EQ(three.cb[3], 128);
  EXPECT_EQ(three.cr[3], 128);
  EXPECT_EQ(three.cb[5], 128);
  EXPECT_EQ(three.cr[5], 128);
  // Every row alike, down to the last.
  for (int row = 0; row < 300; ++row) {
    ASSERT_EQ(three.cr[row * 480 + 1], 184) << row;
  }
}

// An image of colour indices at the video's own resolution turns into the colours
// the screen's pixels do: the screen itself, taken as such an image, gives the
// planes of the screen enlarged once, chroma means of four different pixels and
// all; and with a stride of 0 every row is the first.
TEST(VideoPicture, IndexedImagesTakeTheScreensColours) {
  const ScreenPicture picture = Busy();
  const VideoSize once{320, 200};
  std::vector<std::uint8_t> screenRgb(320 * 200 * 3), indexedRgb(screenRgb.size());
  ScaleToRgb(picture, once, screenRgb.data(), 320 * 3);
  IndexedToRgb(picture.pixels.data(), 320, 320, 200, picture.palette, indexedRgb.data(), 320 * 3);
  EXPECT_EQ(indexedRgb, screenRgb);

  Yuv420 screen(once), indexed(once);
  screen.From(picture);
  std::uint8_t* planes[3] = {indexed.y.data(), indexed.cb.data(), indexed.cr.data()};
  const int strides[3] = {320, 160, 160};
  IndexedToYuv420(picture.pixels.data(), 320, 320, 200, picture.palette, planes, strides);
  EXPECT_EQ(indexed.y, screen.y);
  EXPECT_EQ(indexed.cb, screen.cb);
  EXPECT_EQ(indexed.cr, screen.cr);

  ScreenPicture striped = picture;  // every row the screen's first
  for (int y = 1; y < 200; ++y) {
    std::copy_n(picture.pixels.begin(), 320, striped.pixels.begin() + y * 320);
  }
  screen.From(striped);
  IndexedToYuv420(picture.pixels.data(), 0, 320, 200, picture.palette, planes, strides);
  EXPECT_EQ(indexed.y, screen.y);
  EXPECT_EQ(indexed.cb, screen.cb);
  EXPECT_EQ(indexed.cr, screen.cr);
}

}  // namespace

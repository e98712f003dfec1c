/*
 * Turns images of colour indices into the RGB or 4:2:0 samples a video encoder takes, and checks
 * the picture size a user asks for. Each conversion first builds a table of 256 colours from the
 * palette, so the work for a pixel is a lookup. The ScaleTo pair enlarges the screen by whole
 * factors, and relies on the multiples of 320 and 200 that ParseVideoSize insists on; the
 * IndexedTo pair converts an image already at output size. Nothing is kept between calls, and the
 * caller supplies the output buffers and their strides.
 */
#include "recorders/video_picture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "pc/display.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The colour registers on the 0 to 255 scale, exactly as the PNG frames store them.
std::array<Rgb, 256> Colours(const PaletteMemory& palette) {
  std::array<Rgb, 256> colours;
  for (int k = 0; k < 256; ++k) {
    // A colour is three consecutive bytes of the palette, of which the low six bits count.
    for (int c = 0; c < 3; ++c) colours[k][c] = ScaleDacToByte(palette[3 * k + c] & 63);
  }
  return colours;
}

// BT.709: the weights of red and blue in luma.
constexpr double kKr = 0.2126;
// Green takes the remaining 0.7152, so the weights add up to one and white has a luma of 1.
constexpr double kKb = 0.0722;

struct Yuv {
  std::uint8_t y;
  double cb, cr;  // unrounded, so a mean of four rounds once
};

// Luma runs from 16 to 235 and chroma 112 either side of 128; the divisors bring each colour
// difference to at most a half either way. White gives 235, 128, 128, and pure red a luma of 63
// with cr at 240.
Yuv ToYuv(const Rgb& rgb) {
  const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
  const double luma = kKr * r + (1 - kKr - kKb) * g + kKb * b;
  return {static_cast<std::uint8_t>(std::lround(16 + 219 * luma)),
          128 + 224 * (b - luma) / (2 * (1 - kKb)), 128 + 224 * (r - luma) / (2 * (1 - kKr))};
}

// The bounds are long because lround returns long and std::clamp wants one type.
std::uint8_t Clamp8(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

bool ParseSide(std::string_view text, int& value) {
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  // The whole text must be the number: from_chars stops at the first character it cannot use, so
  // "1600 " fails here, and a value too large for int sets failure. A minus sign is accepted, so
  // the caller checks the range.
  return !text.empty() && failure == std::errc() && stop == end;
}

}  // namespace

int VideoSize::ScaleX() const {
  return width / kScreenWidth;
}

int VideoSize::ScaleY() const {
  return height / kScreenHeight;
}

void VideoSize::PixelAspect(int& num, int& den) const {
  // A pixel of w:h makes the picture (width * w) : (height * h) = 4 : 3.
  num = 4 * height;
  // 960x600 gives 2400:2880, reduced to 5:6, a pixel taller than wide. Both sides must be above
  // zero, or the division by the common factor breaks down.
  den = 3 * width;
  const int common = std::gcd(num, den);
  num /= common;
  den /= common;
}

bool ParseVideoSize(std::string_view text, VideoSize& size, std::string& error) {
  const std::size_t x = text.find_first_of("xX");
  int width = 0, height = 0;
  // Splits at the first x, so a second one lands in the height and is refused. Zero and negative
  // sides must go here, since 0 and -320 would pass the multiple test below.
  if (x == std::string_view::npos || !ParseSide(text.substr(0, x), width) ||
      !ParseSide(text.substr(x + 1), height) || width <= 0 || height <= 0) {
    error = "--video-size takes WIDTHxHEIGHT such as 1600x1200, not '" + std::string(text) + "'";
    return false;
  }
  if (width % kScreenWidth != 0 || height % kScreenHeight != 0) {
    error = "--video-size " + std::string(text) +
            ": every emulated pixel must become whole pixels, so the width must be a multiple "
            "of 320 and the height of 200 (1600x1200, 960x600, 2240x1800...); the picture is "
            "always shown at 4:3";
    return false;
  }
  if (width > kLargestVideoSide || height > kLargestVideoSide) {
    error = "--video-size " + std::string(text) + ": at most " + std::to_string(kLargestVideoSide) +
            " pixels either way";
    return false;
  }
  // Written once every check has passed, so a refused text leaves the caller's size as it was.
  size.width = width;
  size.height = height;
  return true;
}

void ScaleToRgb(const ScreenPicture& picture, const VideoSize& size, std::uint8_t* rgb,
                int stride) {
  const std::array<Rgb, 256> colours = Colours(picture.palette);
  const int sx = size.ScaleX(), sy = size.ScaleY();
  for (int y = 0; y < kScreenHeight; ++y) {
    std::uint8_t* first = rgb + static_cast<std::ptrdiff_t>(y) * sy * stride;
    std::uint8_t* out = first;
    const std::uint8_t* source = picture.pixels.data() + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb& c = colours[source[x]];
      // Copies sx times, so out ends just past the row's size.width pixels.
      for (int k = 0; k < sx; ++k, out += 3) std::memcpy(out, c.data(), 3);
    }
    // The other sy - 1 rows of the block are copies of the finished first one, which saves looking
    // the colours up again.
    for (int k = 1; k < sy; ++k) std::memcpy(first + k * stride, first, size.width * 3);
  }
}

void ScaleToYuv420(const ScreenPicture& picture, const VideoSize& size,
                   std::uint8_t* const plane[3], const int stride[3]) {
  const std::array<Rgb, 256> colours = Colours(picture.palette);
  std::array<Yuv, 256> yuv;
  for (int k = 0; k < 256; ++k) yuv[k] = ToYuv(colours[k]);
  const int sx = size.ScaleX(), sy = size.ScaleY();

  for (int y = 0; y < kScreenHeight; ++y) {
    std::uint8_t* first = plane[0] + static_cast<std::ptrdiff_t>(y) * sy * stride[0];
    std::uint8_t* out = first;
    const std::uint8_t* source = picture.pixels.data() + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x, out += sx) std::memset(out, yuv[source[x]].y, sx);
    for (int k = 1; k < sy; ++k) std::memcpy(first + k * stride[0], first, size.width);
  }

  // Each chroma sample covers output columns 2c and 2c+1 and rows 2r and 2r+1; with
  // an odd scale they can fall on two emulated pixels.
  const int chromaWidth = size.width / 2, chromaHeight = size.height / 2;
  std::vector<int> left(chromaWidth), right(chromaWidth);
  for (int c = 0; c < chromaWidth; ++c) {
    // At a scale of 5, chroma column 2 covers output columns 4 and 5, which are emulated pixels 0
    // and 1; at 10 both sides always agree.
    left[c] = 2 * c / sx;
    right[c] = (2 * c + 1) / sx;
  }
  // No row has the number -1, so the first pass computes its samples and never copies from before
  // the planes.
  int lastTop = -1, lastBottom = -1;
  for (int r = 0; r < chromaHeight; ++r) {
    const int top = 2 * r / sy, bottom = (2 * r + 1) / sy;
    std::uint8_t* cb = plane[1] + static_cast<std::ptrdiff_t>(r) * stride[1];
    std::uint8_t* cr = plane[2] + static_cast<std::ptrdiff_t>(r) * stride[2];
    // The same pair of emulated rows gives the same samples, so the chroma row above is copied. At
    // a scale of 6, rows 0 to 2 all come from emulated row 0 and just the first is computed.
    if (top == lastTop && bottom == lastBottom) {
      std::memcpy(cb, cb - stride[1], chromaWidth);
      std::memcpy(cr, cr - stride[2], chromaWidth);
      continue;
    }
    lastTop = top;
    lastBottom = bottom;
    const std::uint8_t* upper = picture.pixels.data() + top * kScreenWidth;
    const std::uint8_t* lower = picture.pixels.data() + bottom * kScreenWidth;
    for (int c = 0; c < chromaWidth; ++c) {
      const Yuv& a = yuv[upper[left[c]]];
      const Yuv& b = yuv[upper[right[c]]];
      const Yuv& d = yuv[lower[left[c]]];
      const Yuv& e = yuv[lower[right[c]]];
      cb[c] = Clamp8((a.cb + b.cb + d.cb + e.cb) / 4);
      cr[c] = Clamp8((a.cr + b.cr + d.cr + e.cr) / 4);
    }
  }
}

void IndexedToRgb(const std::uint8_t* indices, int indexStride, int width, int height,
                  const PaletteMemory& palette, std::uint8_t* rgb, int stride) {
  const std::array<Rgb, 256> colours = Colours(palette);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = indices + static_cast<std::ptrdiff_t>(y) * indexStride;
    std::uint8_t* out = rgb + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, out += 3) std::memcpy(out, colours[source[x]].data(), 3);
  }
}

// Uses the same colour table and chroma mean as ScaleToYuv420, so an index looks the same here as
// in the enlarged picture.
void IndexedToYuv420(const std::uint8_t* indices, int indexStride, int width, int height,
                     const PaletteMemory& palette, std::uint8_t* const plane[3],
                     const int stride[3]) {
  const std::array<Rgb, 256> colours = Colours(palette);
  std::array<Yuv, 256> yuv;
  for (int k = 0; k < 256; ++k) yuv[k] = ToYuv(colours[k]);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = indices + static_cast<std::ptrdiff_t>(y) * indexStride;
    std::uint8_t* out = plane[0] + static_cast<std::ptrdiff_t>(y) * stride[0];
    for (int x = 0; x < width; ++x) out[x] = yuv[source[x]].y;
  }
  // The halves round down: an odd last row or column would get luma but no chroma sample.
  for (int r = 0; r < height / 2; ++r) {
    const std::uint8_t* upper = indices + static_cast<std::ptrdiff_t>(2 * r) * indexStride;
    // With an indexStride of 0 this is the upper row again, and the mean is that of its two
    // pixels.
    const std::uint8_t* lower = upper + indexStride;
    std::uint8_t* cb = plane[1] + static_cast<std::ptrdiff_t>(r) * stride[1];
    std::uint8_t* cr = plane[2] + static_cast<std::ptrdiff_t>(r) * stride[2];
    for (int c = 0; c < width / 2; ++c) {
      const Yuv& a = yuv[upper[2 * c]];
      const Yuv& b = yuv[upper[2 * c + 1]];
      const Yuv& d = yuv[lower[2 * c]];
      const Yuv& e = yuv[lower[2 * c + 1]];
      cb[c] = Clamp8((a.cb + b.cb + d.cb + e.cb) / 4);
      cr[c] = Clamp8((a.cr + b.cr + d.cr + e.cr) / 4);
    }
  }
}

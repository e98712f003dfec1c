#include "hosts/window_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "machine/screen.h"
#include "pc/display.h"

namespace {

// The CRT look. The beam's line is brightest at its middle and darkens by
// kScanlineDepth where two lines meet; the light is raised by kCrtGain so the
// picture as a whole stays about as bright as the crisp one. The beam's spot is a
// Gaussian kBeamSpread emulated pixels wide (one standard deviation); the vignette
// darkens the corners by kVignette at the most.
constexpr double kScanlineDepth = 0.5;
constexpr double kCrtGain = 1.25;
constexpr double kBeamSpread = 0.4;
constexpr double kVignette = 0.15;
// Output pixels a line of the beam needs to be seen as one: at two, each pixel
// would hold half a line and the lines would average out.
constexpr double kPixelsPerLine = 2.4;

constexpr std::uint32_t kRedBlue = 0x00FF00FFu;
constexpr std::uint32_t kGreen = 0x0000FF00u;

// a * (256 - w) / 256 + b * w / 256, channel by channel.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t v = 256 - w;
  const std::uint32_t redBlue = (((a & kRedBlue) * v + (b & kRedBlue) * w) >> 8) & kRedBlue;
  const std::uint32_t green = (((a & kGreen) * v + (b & kGreen) * w) >> 8) & kGreen;
  return redBlue | green;
}

// Each channel times light / 256, at most 255.
inline std::uint32_t Light(std::uint32_t c, std::uint32_t light) {
  const std::uint32_t r = std::min<std::uint32_t>(255, ((c >> 16) & 0xFF) * light >> 8);
  const std::uint32_t g = std::min<std::uint32_t>(255, ((c >> 8) & 0xFF) * light >> 8);
  const std::uint32_t b = std::min<std::uint32_t>(255, (c & 0xFF) * light >> 8);
  return r << 16 | g << 8 | b;
}

std::uint16_t Fixed(double value) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(value, 0.0, 255.0) * 256.0));
}

// Output pixel `i` of `out` across a screen of `source` pixels: the source pixel
// it covers, or, when it straddles the edge between two, both and the share of
// the second. A picture at least as large as the screen covers no more than two.
void CrispTaps(int i, int out, int source, std::uint16_t& first, std::uint16_t& second,
               std::uint16_t& weight) {
  const double start = static_cast<double>(i) * source / out;
  const double end = static_cast<double>(i + 1) * source / out;
  const int lower = std::clamp(static_cast<int>(std::floor(start)), 0, source - 1);
  const int upper = std::clamp(static_cast<int>(std::ceil(end)) - 1, lower, source - 1);
  first = static_cast<std::uint16_t>(lower);
  second = static_cast<std::uint16_t>(upper);
  weight = 0;
  if (upper > lower) {
    const double share = (end - upper) / (end - start);
    weight = static_cast<std::uint16_t>(std::lround(share * 256.0));
  }
  if (weight == 256) {
    first = second;
    weight = 0;
  }
  if (weight == 0) second = first;
}

// How much of the beam's light falls on the output rows from line position t0 to
// t1 (in lines; a line's middle at n + 0.5): the mean of 1 - depth * cos^2(pi t).
double BeamLight(double t0, double t1) {
  const double pi = std::numbers::pi;
  const double meanCos2 =
      0.5 + (std::sin(2 * pi * t1) - std::sin(2 * pi * t0)) / (4 * pi * (t1 - t0));
  return 1.0 - kScanlineDepth * meanCos2;
}

double Vignette(double position, double size) {
  const double t = 2.0 * (position + 0.5) / size - 1.0;  // -1 at one edge, 1 at the other
  return 1.0 - kVignette * t * t * t * t;
}

}  // namespace

void PaletteToXrgb(const PaletteMemory& palette, std::uint32_t* colors) {
  for (int k = 0; k < 256; ++k) {
    colors[k] = std::uint32_t{ScaleDacToByte(palette[3 * k] & 63)} << 16 |
                std::uint32_t{ScaleDacToByte(palette[3 * k + 1] & 63)} << 8 |
                ScaleDacToByte(palette[3 * k + 2] & 63);
  }
}

void WindowPicture::Configure(int width, int height, PictureLook look) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  look_ = look;
  valid_ = false;
  columns_.assign(width_, Taps{});
  rows_.assign(height_, Taps{});
  rowLight_.assign(height_, 256);
  columnLight_.assign(width_, 256);
  sourceRows_.assign(static_cast<std::size_t>(kScreenHeight) * width_, 0);
  if (look == PictureLook::kCrisp) {
    ConfigureCrisp();
  } else {
    ConfigureCrt();
  }
  // Which output columns each source column reaches, for redrawing only a span.
  firstColumn_.assign(kScreenWidth, width_);
  lastColumn_.assign(kScreenWidth, -1);
  for (int x = 0; x < width_; ++x) {
    const Taps& t = columns_[x];
    for (int source : {t.first, t.second, t.third}) {
      firstColumn_[source] = std::min(firstColumn_[source], x);
      lastColumn_[source] = std::max(lastColumn_[source], x);
    }
  }
  // A source column no output column samples (a picture narrower than the
  // screen) reaches the nearest one that does.
  for (int c = 1; c < kScreenWidth; ++c) {
    if (lastColumn_[c] < 0) lastColumn_[c] = lastColumn_[c - 1];
  }
  for (int c = kScreenWidth - 2; c >= 0; --c) {
    if (firstColumn_[c] >= width_) firstColumn_[c] = firstColumn_[c + 1];
  }
}

void WindowPicture::ConfigureCrisp() {
  for (int x = 0; x < width_; ++x) {
    Taps& t = columns_[x];
    CrispTaps(x, width_, kScreenWidth, t.first, t.second, t.weightSecond);
    t.third = t.second;
  }
  for (int y = 0; y < height_; ++y) {
    Taps& t = rows_[y];
    CrispTaps(y, height_, kScreenHeight, t.first, t.second, t.weightSecond);
    t.third = t.second;
  }
}

void WindowPicture::ConfigureCrt() {
  // Across: three taps of the beam's spot, normalised to 256.
  for (int x = 0; x < width_; ++x) {
    const double s = (x + 0.5) * kScreenWidth / width_ - 0.5;
    const int centre = static_cast<int>(std::lround(s));
    double weights[3];
    double sum = 0;
    for (int k = 0; k < 3; ++k) {
      const double d = s - (centre - 1 + k);
      weights[k] = std::exp(-d * d / (2 * kBeamSpread * kBeamSpread));
      sum += weights[k];
    }
    Taps& t = columns_[x];
    t.first = static_cast<std::uint16_t>(std::clamp(centre - 1, 0, kScreenWidth - 1));
    t.second = static_cast<std::uint16_t>(std::clamp(centre, 0, kScreenWidth - 1));
    t.third = static_cast<std::uint16_t>(std::clamp(centre + 1, 0, kScreenWidth - 1));
    t.weightFirst = static_cast<std::uint16_t>(std::lround(256 * weights[0] / sum));
    t.weightThird = static_cast<std::uint16_t>(std::lround(256 * weights[2] / sum));
    t.weightSecond = static_cast<std::uint16_t>(256 - t.weightFirst - t.weightThird);
    columnLight_[x] = Fixed(Vignette(x, width_));
  }
  // Down: lines of the beam, two per emulated row where they can be seen, else one.
  int lines = 0;
  if (height_ >= 2 * kScreenHeight * kPixelsPerLine) {
    lines = 2 * kScreenHeight;
  } else if (height_ >= kScreenHeight * kPixelsPerLine) {
    lines = kScreenHeight;
  }
  for (int y = 0; y < height_; ++y) {
    double light = Vignette(y, height_);
    int row = 0;
    if (lines > 0) {
      const double t0 = static_cast<double>(y) * lines / height_;
      const double t1 = static_cast<double>(y + 1) * lines / height_;
      row = static_cast<int>((t0 + t1) / 2) * kScreenHeight / lines;
      light *= kCrtGain * BeamLight(t0, t1);
    } else {
      row = (2 * y + 1) * kScreenHeight / (2 * height_);
    }
    Taps& t = rows_[y];
    t.first = t.second = t.third = static_cast<std::uint16_t>(std::min(row, kScreenHeight - 1));
    rowLight_[y] = Fixed(light);
  }
}

void WindowPicture::DrawSourceRow(int row, int from, int to, const std::uint32_t* colors,
                                  const std::uint8_t* pixels) {
  std::uint32_t* out = sourceRows_.data() + static_cast<std::size_t>(row) * width_;
  const std::uint8_t* in = pixels + row * kScreenWidth;
  if (look_ == PictureLook::kCrisp) {
    for (int x = from; x < to; ++x) {
      const Taps& t = columns_[x];
      const std::uint32_t a = colors[in[t.first]];
      out[x] = t.weightSecond == 0 ? a : Blend(a, colors[in[t.second]], t.weightSecond);
    }
    return;
  }
  for (int x = from; x < to; ++x) {
    const Taps& t = columns_[x];
    const std::uint32_t a = colors[in[t.first]];
    const std::uint32_t b = colors[in[t.second]];
    const std::uint32_t c = colors[in[t.third]];
    const std::uint32_t redBlue =
        ((a & kRedBlue) * t.weightFirst + (b & kRedBlue) * t.weightSecond +
         (c & kRedBlue) * t.weightThird) >>
            8 &
        kRedBlue;
    const std::uint32_t green = ((a & kGreen) * t.weightFirst + (b & kGreen) * t.weightSecond +
                                 (c & kGreen) * t.weightThird) >>
                                    8 &
                                kGreen;
    out[x] = redBlue | green;
  }
}

void WindowPicture::DrawOutputRow(int y, int from, int to, std::uint32_t* out) const {
  const Taps& t = rows_[y];
  const std::uint32_t* a = sourceRows_.data() + static_cast<std::size_t>(t.first) * width_;
  if (look_ == PictureLook::kCrisp) {
    if (t.weightSecond == 0) {
      std::memcpy(out + from, a + from, sizeof(std::uint32_t) * (to - from));
      return;
    }
    const std::uint32_t* b = sourceRows_.data() + static_cast<std::size_t>(t.second) * width_;
    for (int x = from; x < to; ++x) out[x] = Blend(a[x], b[x], t.weightSecond);
    return;
  }
  const std::uint32_t rowLight = rowLight_[y];
  for (int x = from; x < to; ++x) out[x] = Light(a[x], rowLight * columnLight_[x] >> 8);
}

PictureArea WindowPicture::Draw(const ScreenMemory& screen, const PaletteMemory& palette,
                                std::uint32_t* pixels, int pitch, PictureArea clip) {
  // Within the picture; a new clip leaves parts never drawn, so everything is.
  const int clipLeft = std::max(clip.x, 0);
  const int clipTop = std::max(clip.y, 0);
  const int clipRight = std::min(clip.x + clip.width, width_);
  const int clipBottom = std::min(clip.y + clip.height, height_);
  if (clipLeft >= clipRight || clipTop >= clipBottom) return {0, 0, 0, 0};
  if (clipLeft != drawnClip_.x || clipTop != drawnClip_.y ||
      clipRight - clipLeft != drawnClip_.width || clipBottom - clipTop != drawnClip_.height) {
    valid_ = false;
    drawnClip_ = {clipLeft, clipTop, clipRight - clipLeft, clipBottom - clipTop};
  }

  std::uint32_t colors[256];
  PaletteToXrgb(palette, colors);
  const bool all = !valid_ || palette != drawnPalette_;
  // For each source row, the output columns that changed: [from, to).
  int from[kScreenHeight];
  int to[kScreenHeight];
  for (int row = 0; row < kScreenHeight; ++row) {
    const std::uint8_t* now = &screen[static_cast<std::size_t>(row) * kScreenWidth];
    const std::uint8_t* was = &drawnScreen_[static_cast<std::size_t>(row) * kScreenWidth];
    from[row] = to[row] = 0;
    int left = 0;
    int right = kScreenWidth - 1;
    if (!all) {
      if (std::memcmp(now, was, kScreenWidth) == 0) continue;
      while (now[left] == was[left]) ++left;
      while (now[right] == was[right]) --right;
    }
    from[row] = std::max(firstColumn_[left], clipLeft);
    to[row] = std::min(lastColumn_[right] + 1, clipRight);
    if (from[row] < to[row]) DrawSourceRow(row, from[row], to[row], colors, screen.data());
  }

  int left = clipRight;
  int right = clipLeft;
  int top = clipBottom;
  int bottom = clipTop;
  for (int y = clipTop; y < clipBottom; ++y) {
    const Taps& t = rows_[y];
    int start = from[t.first];
    int end = to[t.first];
    if (t.weightSecond != 0 && from[t.second] < to[t.second]) {
      start = start < end ? std::min(start, from[t.second]) : from[t.second];
      end = std::max(end, to[t.second]);
    }
    if (start >= end) continue;
    DrawOutputRow(y, start, end, pixels + static_cast<std::size_t>(y) * pitch);
    left = std::min(left, start);
    right = std::max(right, end);
    top = std::min(top, y);
    bottom = y + 1;
  }
  drawnScreen_ = screen;
  drawnPalette_ = palette;
  valid_ = true;
  if (top >= bottom) return {0, 0, 0, 0};
  return {left, top, right - left, bottom - top};
}

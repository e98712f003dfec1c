#include <algorithm>
#include <string>

#include "machine/characters.h"
#include "pc/display.h"
#include "recorders/video_layout.h"
#include "scope_view_internal.h"

namespace {

// The band in the picture's pixel blocks: 40 rows (a fifth of the screen's 200)
// and across each scope a margin of 4 columns; the name in rows 2 to 9, the trace
// in rows 12 to 37.
constexpr int kBandRows = kScreenHeight / 5;
constexpr int kInsetColumns = 4;
constexpr int kNameTopRow = 2;
constexpr int kTraceTopRow = 12;
constexpr int kTraceBottomRow = kBandRows - 2;
constexpr int kGlyphSize = 8;
// A voice at its loudest (one channel of the chip at full level) fills its trace's
// height; the song's voices reach about 3200.
constexpr int kVoiceFullScale = 4096;
// The margins and the band's ground: colour register 0, the screen's own black.
constexpr std::uint8_t kGround = 0;
// A row of ground for the margins (read with a stride of 0).
constexpr std::array<std::uint8_t, kLargestVideoSide> kGroundRow{};

bool RisesAt(std::span<const std::int16_t> sound, std::size_t k) {
  return sound[k - 1] < 0 && sound[k] >= 0;
}

struct Canvas {
  std::vector<std::uint8_t>& pixels;
  int width, height;
  void Fill(int left, int top, int right, int bottom, std::uint8_t colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    for (int y = top; y < bottom; ++y) {
      std::fill(pixels.begin() + y * width + left, pixels.begin() + y * width + right, colour);
    }
  }
};

// Text in the PC's font, each dot of a glyph one of the picture's pixel blocks.
void DrawText(Canvas& canvas, int left, int top, int sx, int sy, const std::string& text,
              std::uint8_t colour) {
  for (std::size_t c = 0; c < text.size(); ++c) {
    const Glyph& glyph = FontGlyph(static_cast<std::uint8_t>(text[c]));
    const int x0 = left + static_cast<int>(c) * kGlyphSize * sx;
    for (int row = 0; row < kGlyphSize; ++row) {
      for (int dot = 0; dot < kGlyphSize; ++dot) {
        if ((glyph[row] & (0x80 >> dot)) == 0) continue;
        canvas.Fill(x0 + dot * sx, top + row * sy, x0 + (dot + 1) * sx, top + (row + 1) * sy,
                    colour);
      }
    }
  }
}

// The trace between left and right, top and bottom: each column spans the samples
// it stands for and the first of the next column's, so the line is unbroken
// however steep, and a silent voice is one flat line through the middle.
void DrawTrace(Canvas& canvas, int left, int top, int right, int bottom, int sx, int sy,
               std::span<const std::int16_t> sound, std::uint8_t colour) {
  const int thick = std::max(1, sy / 3), wide = std::max(1, sx / 3);
  const int middle = (top + bottom) / 2;
  const int reach = std::max(1, (bottom - top) / 2 - thick);
  const std::span<const std::int16_t> shown = sound.subspan(static_cast<std::size_t>(
      std::min<std::size_t>(static_cast<std::size_t>(TriggerPoint(sound)), sound.size())));
  const auto at = [&](int k) {
    return k < static_cast<int>(shown.size()) ? static_cast<int>(shown[k]) : 0;
  };
  const auto row = [&](int value) {
    const int offset =
        std::clamp(value, -kVoiceFullScale, kVoiceFullScale) * reach / kVoiceFullScale;
    return middle - offset;
  };
  const int columns = right - left;
  for (int c = 0; c < columns; ++c) {
    const int first = c * kTraceSamples / columns;
    const int last = std::min((c + 1) * kTraceSamples / columns, kTraceSamples - 1);
    int low = at(first), high = low;
    for (int k = first + 1; k <= last; ++k) {
      low = std::min(low, at(k));
      high = std::max(high, at(k));
    }
    const int y0 = row(high) - thick / 2;
    const int y1 = row(low) - thick / 2 + thick;
    canvas.Fill(left + c, y0, std::min(left + c + wide, right), y1, colour);
  }
}

// The band under the picture as colour indices, the frame's width across.
void DrawBand(const VideoFrame& frame, const VideoSize& size, const VoiceSounds& sounds,
              std::vector<std::uint8_t>& band) {
  band.assign(static_cast<std::size_t>(frame.width) * frame.bandHeight, kGround);
  Canvas canvas{band, frame.width, frame.bandHeight};
  const int sx = size.ScaleX(), sy = size.ScaleY();
  for (int k = 0; k < kVoiceCount; ++k) {
    const int left = k * frame.width / kVoiceCount + kInsetColumns * sx;
    const int right = (k + 1) * frame.width / kVoiceCount - kInsetColumns * sx;
    const std::uint8_t colour = kVoiceColours[k];
    // Numbered from 0 as the stems and the song number them.
    DrawText(canvas, left, kNameTopRow * sy, sx, sy, "VOICE " + std::to_string(k), colour);
    DrawTrace(canvas, left, kTraceTopRow * sy, right, kTraceBottomRow * sy, sx, sy, sounds[k],
              colour);
  }
}

}  // namespace

int TriggerPoint(std::span<const std::int16_t> sound) {
  const std::size_t search = std::min<std::size_t>(sound.size(), kTriggerSearchSamples);
  std::size_t first = 0;
  for (std::size_t k = 1; k < search && first == 0; ++k) {
    if (RisesAt(sound, k)) first = k;
  }
  if (first == 0) return 0;
  // A period of any pitch down to 40 Hz fits in the search, so the highest peak in
  // it falls at the same point of every period, and the crossing before it too.
  const std::size_t end = std::min(sound.size(), first + kTriggerSearchSamples);
  std::size_t peak = first;
  for (std::size_t k = first; k < end; ++k) {
    if (sound[k] > sound[peak]) peak = k;
  }
  for (std::size_t k = peak; k > first; --k) {
    if (RisesAt(sound, k)) return static_cast<int>(k);
  }
  return static_cast<int>(first);
}

void ComposeScopeFrameRgb(const ScreenPicture& picture, const VideoSize& size,
                          const VoiceSounds& sounds, std::vector<std::uint8_t>& band,
                          std::uint8_t* rgb, int stride) {
  const VideoFrame frame = FrameOf(size, VideoLayout::kScope);
  std::uint8_t* top = rgb + static_cast<std::ptrdiff_t>(frame.pictureTop) * stride;
  ScaleToRgb(picture, size, top + frame.pictureLeft * 3, stride);
  IndexedToRgb(kGroundRow.data(), 0, frame.pictureLeft, size.height, picture.palette, top, stride);
  const int rightMargin = frame.pictureLeft + size.width;
  IndexedToRgb(kGroundRow.data(), 0, frame.width - rightMargin, size.height, picture.palette,
               top + rightMargin * 3, stride);
  DrawBand(frame, size, sounds, band);
  IndexedToRgb(band.data(), frame.width, frame.width, frame.bandHeight, picture.palette,
               rgb + static_cast<std::ptrdiff_t>(frame.bandTop) * stride, stride);
}

void ComposeScopeFrameYuv420(const ScreenPicture& picture, const VideoSize& size,
                             const VoiceSounds& sounds, std::vector<std::uint8_t>& band,
                             std::uint8_t* const plane[3], const int stride[3]) {
  const VideoFrame frame = FrameOf(size, VideoLayout::kScope);
  // The planes moved to a corner at (x, y) of the frame, both even.
  const auto at = [&](int x, int y, std::uint8_t*(&moved)[3]) {
    moved[0] = plane[0] + static_cast<std::ptrdiff_t>(y) * stride[0] + x;
    for (int c = 1; c < 3; ++c) {
      moved[c] = plane[c] + static_cast<std::ptrdiff_t>(y / 2) * stride[c] + x / 2;
    }
  };
  std::uint8_t* moved[3];
  at(frame.pictureLeft, frame.pictureTop, moved);
  ScaleToYuv420(picture, size, moved, stride);
  at(0, frame.pictureTop, moved);
  IndexedToYuv420(kGroundRow.data(), 0, frame.pictureLeft, size.height, picture.palette, moved,
                  stride);
  const int rightMargin = frame.pictureLeft + size.width;
  at(rightMargin, frame.pictureTop, moved);
  IndexedToYuv420(kGroundRow.data(), 0, frame.width - rightMargin, size.height, picture.palette,
                  moved, stride);
  DrawBand(frame, size, sounds, band);
  at(0, frame.bandTop, moved);
  IndexedToYuv420(band.data(), frame.width, frame.width, frame.bandHeight, picture.palette, moved,
                  stride);
}

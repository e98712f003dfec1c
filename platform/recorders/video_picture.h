// The 320x200 screen as a video picture: every emulated pixel becomes a block of
// whole output pixels (5 across and 6 down at 1600x1200, 10 and 12 at 3200x2400),
// so no pixel row is taller than another, and the picture is shown at 4:3 as the
// VGA's monitor showed it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "recorders/screen_picture.h"

// Largest picture either way: beyond it encoders need gigabytes for their lookahead.
constexpr int kLargestVideoSide = 4800;

struct VideoSize {
  int width = 1600;  // kSquarePixels
  int height = 1200;
  int ScaleX() const;  // output pixels per emulated pixel, across
  int ScaleY() const;  // and down
  // The shape of one output pixel that makes the whole picture 4:3 on screen
  // (1:1 at 1600x1200), reduced: width over height.
  void PixelAspect(int& num, int& den) const;
};

// 5x6: the smallest whole-pixel picture whose pixels are square at 4:3.
constexpr VideoSize kSquarePixels{1600, 1200};
// 10x12: the smallest such with even factors both ways, so that no 2x2 block of a
// 4:2:0 video's colour reaches across two emulated pixels.
constexpr VideoSize kEvenSquarePixels{3200, 2400};

// "WxH" with W a whole multiple of 320 and H of 200, each at most
// kLargestVideoSide. False with a sentence for the user in error.
bool ParseVideoSize(std::string_view text, VideoSize& size, std::string& error);

// Packed RGB, 3 bytes a pixel, rows `stride` bytes apart.
void ScaleToRgb(const ScreenPicture& picture, const VideoSize& size, std::uint8_t* rgb, int stride);

// 8-bit Y'CbCr 4:2:0 in BT.709 at studio range (what H.264 and VP9 players
// expect of a picture this size): each chroma sample is the mean of the 2x2 output
// pixels it stands for.
void ScaleToYuv420(const ScreenPicture& picture, const VideoSize& size,
                   std::uint8_t* const plane[3], const int stride[3]);

// An image of colour indices at the video's own resolution (the scope view's band
// and margins), `indexStride` bytes a row (0: every row the first), turned into
// colours through the picture's colour registers as the screen is: into packed RGB,
// and into 4:2:0 with each chroma sample the mean of its 2x2 pixels. Width and
// height even, and the planes at even rows and columns of the frame.
void IndexedToRgb(const std::uint8_t* indices, int indexStride, int width, int height,
                  const PaletteMemory& palette, std::uint8_t* rgb, int stride);
void IndexedToYuv420(const std::uint8_t* indices, int indexStride, int width, int height,
                     const PaletteMemory& palette, std::uint8_t* const plane[3],
                     const int stride[3]);

// The picture the window shows, made on the processor from the screen memory and
// the color registers: the 320x200 screen enlarged to the size it takes in the
// window, in one of two looks.
//
//   crisp: every emulated pixel a sharp block. An output pixel inside a block takes
//          its color; one that straddles the edge of two blocks (the fraction left
//          over from the whole multiples) takes both in proportion to how much of
//          each it covers. So the blocks stay even and nothing shimmers, with at most
//          one blended pixel at an edge, and a picture that is a whole multiple of
//          320x200 has no blends at all.
//   CRT:   as a VGA monitor showed the 200-line modes: each emulated row drawn as
//          two lines of the beam (the VGA scanned 200-line modes twice), a dark
//          scanline between lines, a slight horizontal blur of the beam, and a
//          gentle vignette. A line of the beam needs 2.4 output pixels to be seen:
//          in a picture less than 960 pixels high each emulated row is one line,
//          and below 480 pixels there are no scanlines at all.
//
// The picture is drawn straight into the window's frame buffer, and only where the
// screen changed since the last frame and the window can be seen, so a frame costs
// what the changed part of a display's worth of pixels costs, whatever the size of
// the window.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/screen.h"

enum class PictureLook { kCrisp, kCrt };

// A rectangle of the picture, in its own pixels.
struct PictureArea {
  int x, y, width, height;
  bool Empty() const { return width <= 0 || height <= 0; }
};

class WindowPicture {
 public:
  // A picture of width x height; the next Draw draws all of it.
  void Configure(int width, int height, PictureLook look);

  // Draws the screen into the picture at `pixels` (XRGB8888, rows `pitch` pixels
  // apart), only inside `clip`, and only what changed since the last Draw (all of
  // it after Configure or Invalidate). Returns the area drawn, empty when nothing
  // changed.
  PictureArea Draw(const ScreenMemory& screen, const PaletteMemory& palette, std::uint32_t* pixels,
                   int pitch, PictureArea clip);
  // The next Draw draws everything (the picture's memory was lost or moved).
  void Invalidate() { valid_ = false; }

 private:
  // One output column or row: up to three source columns (rows) and their weights,
  // out of 256. Crisp uses two (the second weighted only at a block's edge), CRT
  // three across (the beam's spot) and one down.
  struct Taps {
    std::uint16_t first, second, third;
    std::uint16_t weightFirst, weightSecond, weightThird;
  };
  void ConfigureCrisp();
  void ConfigureCrt();
  void DrawSourceRow(int row, int from, int to, const std::uint32_t* colors,
                     const std::uint8_t* pixels);
  void DrawOutputRow(int y, int from, int to, std::uint32_t* out) const;

  int width_ = 0;
  int height_ = 0;
  PictureLook look_ = PictureLook::kCrisp;
  std::vector<Taps> columns_;               // per output column
  std::vector<Taps> rows_;                  // per output row
  std::vector<std::uint16_t> rowLight_;     // per output row: beam and vignette, 256 = 1 (CRT)
  std::vector<std::uint16_t> columnLight_;  // per output column: vignette, 256 = 1 (CRT)
  std::vector<std::uint32_t> sourceRows_;   // the 200 rows enlarged across, width_ each
  std::vector<int> firstColumn_;            // per source column: the output columns using it
  std::vector<int> lastColumn_;
  bool valid_ = false;
  PictureArea drawnClip_{0, 0, 0, 0};
  ScreenMemory drawnScreen_{};
  PaletteMemory drawnPalette_{};
};

// The color registers as XRGB8888, for the 256 color indices.
void PaletteToXrgb(const PaletteMemory& palette, std::uint32_t* colors);

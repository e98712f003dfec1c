// font_sheet OUT.png [TEXT]: a picture of the font to look at while drawing it.
// Top: all 256 codes at 1x, 16 to a row, each cell on a grey frame so column 7 and
// row 7 can be seen. Middle: the same at 2x, striped in the scroller's four greens
// (columns 0-6: 1 2 3 4 3 2 1, column 7 black). Bottom: a text (by default the
// start of both messages and the caption) the way the scroller shows it.
// Pixels are drawn 3x3 so the picture is comfortable to view.
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/texts.h"
#include "platform/font.h"

namespace {

constexpr int kZoom = 3;
constexpr int kSheetColumns = 16;
constexpr int kTextColumns = 40;  // characters per line of the sample text

struct Rgb {
  std::uint8_t r, g, b;
};

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kFrame{48, 48, 48};
constexpr Rgb kInk{255, 255, 85};
// The scroller's greens on the 0-63 scale, times 4.
constexpr std::array<Rgb, 8> kStripe = {{{0, 100, 0},
                                         {16, 116, 16},
                                         {32, 132, 32},
                                         {48, 148, 48},
                                         {32, 132, 32},
                                         {16, 116, 16},
                                         {0, 100, 0},
                                         {0, 0, 0}}};

class Picture {
 public:
  Picture(int width, int height) : width_(width), height_(height), rgb_(width * height, kFrame) {}

  // A rectangle in sheet units (each kZoom x kZoom picture pixels).
  void Fill(int x, int y, int w, int h, Rgb colour) {
    for (int py = y * kZoom; py < (y + h) * kZoom && py < height_; ++py)
      for (int px = x * kZoom; px < (x + w) * kZoom && px < width_; ++px)
        rgb_[py * width_ + px] = colour;
  }

  // The glyph with its top left at (x, y), each of its pixels size x size.
  void Glyph(std::uint8_t code, int x, int y, int size, bool striped) {
    const auto& glyph = FontGlyph(code);
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column) {
        const bool ink = (glyph[row] >> (7 - column)) & 1;
        const Rgb colour = !ink ? kBlack : striped ? kStripe[column] : kInk;
        Fill(x + column * size, y + row * size, size, size, colour);
      }
  }

  bool Save(const char* path) const {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      std::fclose(file);
      return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height_; ++y)
      png_write_row(png, reinterpret_cast<png_const_bytep>(&rgb_[y * width_]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
  }

 private:
  int width_, height_;
  std::vector<Rgb> rgb_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: font_sheet OUT.png [TEXT]\n");
    return 2;
  }
  std::string text;
  if (argc > 2) {
    text = argv[2];
  } else {
    text = std::string(Message1.substr(0, 2 * kTextColumns));
    for (auto piece : Message2Pieces) text += piece;
    text = text.substr(0, 4 * kTextColumns) + std::string(Caption);
  }
  const int lines = (static_cast<int>(text.size()) + kTextColumns - 1) / kTextColumns;

  // Font-pixel geometry: 1x cells are 10 apart, 2x cells 20, text cells 18 (the
  // scroller's 9 steps of 2 pixels) on lines 18 apart.
  const int sheet_rows = 256 / kSheetColumns;
  const int top = 2, middle = top + sheet_rows * 10 + 4, bottom = middle + sheet_rows * 20 + 4;
  const int width = 2 + std::max(kSheetColumns * 20, kTextColumns * 18) + 2;
  const int height = bottom + lines * 18 + 2;
  Picture picture(width * kZoom, height * kZoom);

  for (int code = 0; code < 256; ++code) {
    const int row = code / kSheetColumns, column = code % kSheetColumns;
    const auto c = static_cast<std::uint8_t>(code);
    picture.Glyph(c, 2 + column * 10, top + row * 10, 1, false);
    picture.Glyph(c, 2 + column * 20, middle + row * 20, 2, true);
  }
  for (int line = 0; line < lines; ++line) {
    // A black band like the scroller's, with no gap between characters but the
    // scroller's own blank step.
    picture.Fill(1, bottom + line * 18, kTextColumns * 18 + 2, 16, kBlack);
    for (int i = 0; i < kTextColumns; ++i) {
      const std::size_t at = static_cast<std::size_t>(line * kTextColumns + i);
      if (at >= text.size()) break;
      picture.Glyph(static_cast<std::uint8_t>(text[at]), 2 + i * 18, bottom + line * 18, 2, true);
    }
  }
  if (!picture.Save(argv[1])) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}

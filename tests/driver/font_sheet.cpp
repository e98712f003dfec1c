// font_sheet OUT.png [TEXT]: a picture of the font to look at while drawing it.
// Top: all 256 codes at 1x, 16 to a row, each cell on a grey frame so column 7 and
// row 7 can be seen. Middle: the same at 2x, striped in the scroller's four greens
// (columns 0-6: 1 2 3 4 3 2 1, column 7 black). Bottom: a text (by default the
// start of both messages and the caption) the way the scroller shows it.
// Pixels are drawn 3x3 so the picture is comfortable to view.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/texts.h"
#include "platform/pc/font_internal.h"
#include "recorders/png_writer.h"

namespace {

constexpr int kZoom = 3;
constexpr int kSheetColumns = 16;
constexpr int kTextColumns = 40;  // characters per line of the sample text

// The picture's colors as color-register values (0 to 63), so the picture is
// an indexed PNG like the program's own screenshots.
enum Color : std::uint8_t { kBlack, kGreen1, kGreen2, kGreen3, kGreen4, kFrame, kInk };
constexpr std::array<std::array<std::uint8_t, 3>, 7> kColors = {
    {{0, 0, 0}, {0, 25, 0}, {4, 29, 4}, {8, 33, 8}, {12, 37, 12}, {12, 12, 12}, {63, 63, 21}}};
// The scroller's four greens across a glyph, column 7 black.
constexpr std::array<Color, 8> kStripe = {kGreen1, kGreen2, kGreen3, kGreen4,
                                          kGreen3, kGreen2, kGreen1, kBlack};

class Picture {
 public:
  Picture(int width, int height)
      : width_(width), height_(height), pixels_(width * height, kFrame) {}

  // A rectangle in sheet units (each kZoom x kZoom picture pixels).
  void Fill(int x, int y, int w, int h, Color color) {
    for (int py = y * kZoom; py < (y + h) * kZoom && py < height_; ++py)
      for (int px = x * kZoom; px < (x + w) * kZoom && px < width_; ++px)
        pixels_[py * width_ + px] = color;
  }

  // The glyph with its top left at (x, y), each of its pixels size x size.
  void Glyph(std::uint8_t code, int x, int y, int size, bool striped) {
    const auto& glyph = FontGlyph(code);
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column) {
        const bool ink = (glyph[row] >> (7 - column)) & 1;
        const Color color = !ink ? kBlack : striped ? kStripe[column] : kInk;
        Fill(x + column * size, y + row * size, size, size, color);
      }
  }

  bool Save(const char* path, std::string& error) const {
    std::array<std::uint8_t, 256 * 3> palette{};
    for (std::size_t i = 0; i < kColors.size(); ++i)
      for (std::size_t c = 0; c < 3; ++c) palette[i * 3 + c] = kColors[i][c];
    return WriteIndexedPng(path, width_, height_, pixels_, palette, PixelShape::kSquare, error);
  }

 private:
  int width_, height_;
  std::vector<std::uint8_t> pixels_;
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
  std::string error;
  if (!picture.Save(argv[1], error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}

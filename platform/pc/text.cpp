// Text output at the cursor. In graphics the screen holds 40x25 cells of 8x8 and
// each character rewrites its whole cell; in text mode the terminal takes the text.
//
// A line that reaches the bottom row scrolls the graphics screen up by one text row,
// as the PC did, so text is never lost off the screen.
#include <algorithm>
#include <cstring>

#include "font_internal.h"
#include "pc/display.h"
#include "vga_internal.h"

namespace {

struct TextState {
  int row = 1;
  int column = 1;
  int color = kTerminalDefaultTextColor;
};

TextState text;

void ScrollGraphicsUp() {
  constexpr int kRowBytes = kScreenWidth * kTextCellSize;
  std::memmove(VgaPixels.data(), VgaPixels.data() + kRowBytes, VgaPixels.size() - kRowBytes);
  std::fill(VgaPixels.end() - kRowBytes, VgaPixels.end(), 0);
}

void NextGraphicsRow() {
  text.column = 1;
  if (++text.row > kGraphicsTextRows) {
    ScrollGraphicsUp();
    text.row = kGraphicsTextRows;
  }
}

void DrawCell(int row, int column, std::uint8_t code) {
  const Glyph& glyph = FontGlyph(code);
  const auto ink = static_cast<std::uint8_t>(text.color);
  const int left = (column - 1) * kTextCellSize;
  const int top = (row - 1) * kTextCellSize;
  for (int y = 0; y < kTextCellSize; ++y) {
    std::uint8_t* pixel = VgaPixels.data() + (top + y) * kScreenWidth + left;
    for (int x = 0; x < kTextCellSize; ++x) pixel[x] = (glyph[y] & (0x80 >> x)) ? ink : 0;
  }
}

void GraphicsPrintLine(std::string_view line) {
  const auto room = static_cast<std::size_t>(kGraphicsTextColumns - text.column + 1);
  if (text.column != 1 && line.size() > room) NextGraphicsRow();
  for (char c : line) {
    if (text.column > kGraphicsTextColumns) NextGraphicsRow();
    DrawCell(text.row, text.column, static_cast<std::uint8_t>(c));
    ++text.column;
  }
  NextGraphicsRow();
}

}  // namespace

void ResetText(int color) {
  text = TextState{1, 1, color};
}

void SetTextColor(Integer color) {
  text.color = color & 0xFF;
}

// Positions outside the screen are brought to its nearest edge.
void SetCursor(Integer row, Integer column) {
  const int rows = VgaGraphicsMode ? kGraphicsTextRows : kTerminalRows;
  const int columns = VgaGraphicsMode ? kGraphicsTextColumns : kTerminalColumns;
  text.row = std::clamp<int>(row, 1, rows);
  text.column = std::clamp<int>(column, 1, columns);
  if (!VgaGraphicsMode) TerminalMoveTo(text.row, text.column);
}

void PrintLine(std::string_view line) {
  if (VgaGraphicsMode) {
    GraphicsPrintLine(line);
  } else {
    TerminalPrintLine(line, text.color & 0x0F);  // text mode has 16 foreground colors
  }
}

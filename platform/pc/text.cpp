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

TextState Text;

void ScrollGraphicsUp() {
  constexpr int kRowBytes = kScreenWidth * kTextCellSize;
  std::memmove(VgaPixels.data(), VgaPixels.data() + kRowBytes, VgaPixels.size() - kRowBytes);
  std::fill(VgaPixels.end() - kRowBytes, VgaPixels.end(), 0);
}

void NextGraphicsRow() {
  Text.column = 1;
  if (++Text.row > kGraphicsTextRows) {
    ScrollGraphicsUp();
    Text.row = kGraphicsTextRows;
  }
}

void DrawCell(int row, int column, std::uint8_t code) {
  const Glyph& glyph = FontGlyph(code);
  const auto ink = static_cast<std::uint8_t>(Text.color);
  const int left = (column - 1) * kTextCellSize;
  const int top = (row - 1) * kTextCellSize;
  for (int y = 0; y < kTextCellSize; ++y) {
    std::uint8_t* pixel = VgaPixels.data() + (top + y) * kScreenWidth + left;
    for (int x = 0; x < kTextCellSize; ++x) pixel[x] = (glyph[y] & (0x80 >> x)) ? ink : 0;
  }
}

void GraphicsPrintLine(std::string_view line) {
  const auto room = static_cast<std::size_t>(kGraphicsTextColumns - Text.column + 1);
  if (Text.column != 1 && line.size() > room) NextGraphicsRow();
  for (char c : line) {
    if (Text.column > kGraphicsTextColumns) NextGraphicsRow();
    DrawCell(Text.row, Text.column, static_cast<std::uint8_t>(c));
    ++Text.column;
  }
  NextGraphicsRow();
}

}  // namespace

void ResetText(int color) {
  Text = TextState{1, 1, color};
}

void SetTextColor(Integer color) {
  Text.color = color & 0xFF;
}

// Positions outside the screen are brought to its nearest edge.
void SetCursor(Integer row, Integer column) {
  const int rows = VgaGraphicsMode ? kGraphicsTextRows : kTerminalRows;
  const int columns = VgaGraphicsMode ? kGraphicsTextColumns : kTerminalColumns;
  Text.row = std::clamp<int>(row, 1, rows);
  Text.column = std::clamp<int>(column, 1, columns);
  if (!VgaGraphicsMode) TerminalMoveTo(Text.row, Text.column);
}

void PrintLine(std::string_view line) {
  if (VgaGraphicsMode) {
    GraphicsPrintLine(line);
  } else {
    TerminalPrintLine(line, Text.color & 0x0F);  // text mode has 16 foreground colors
  }
}

// Display services: the 320x200x256 graphics screen, its color registers, and
// text output in graphics (40x25 cells of 8x8) and in text mode (the terminal).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/types.h"

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// 320x200, 256 colors, every pixel 0, the VGA default palette, cursor at (1, 1).
// Without a display: "Illegal function call".
void SetGraphicsMode();
// One byte to a color-register port: 3C8h sets the register index, each third
// write to 3C9h completes a register and steps the index on.
void WriteDacColor(Integer port, Integer value);

void PlotPixel(Integer x, Integer y, Integer color);  // off screen: ignored
int ReadPixel(Integer x, Integer y);                  // off screen: -1
void DrawLine(Integer x1, Integer y1, Integer x2, Integer y2, Integer color);
void DrawBox(Integer x1, Integer y1, Integer x2, Integer y2, Integer color);

// Block buffer: 16-bit little-endian 8 x width, 16-bit height, then the rows from
// the top, one byte per pixel. A buffer too small, a copy with a corner off the
// screen, or a paste whose block does not lie wholly on the screen ends the program
// with "Illegal function call". Corners may be given in either order.
void CopyBlock(Integer x1, Integer y1, Integer x2, Integer y2, std::span<std::uint8_t> buffer);
void PasteBlock(Integer x, Integer y, std::span<const std::uint8_t> buffer);

// Text: a line that does not fit the rest of its row starts on the next one (unless
// the cursor is at column 1), a longer one runs on over the rows below, and the
// cursor then goes to column 1 of the next row. In graphics each character rewrites
// its 8x8 cell (glyph in the text color, the rest color 0), and a line on the last
// row scrolls the screen up by one text row. A cursor outside the screen is brought
// to its nearest edge.
void SetTextColor(Integer color);
void SetCursor(Integer row, Integer column);  // 1-based
void PrintLine(std::string_view text);        // code page 437 bytes

// 80x25 color text: the window closes and text goes to the terminal the program
// was started from, as UTF-8, where its cursor stands; nothing is cleared. Colors
// 0-15 become ANSI colors on a terminal (not with NO_COLOR), reset after each line.
// The cursor can be moved on (down, right) but not back over written text.
void SetTextMode();

// Display services: the 320x200x256 graphics screen, its colour registers, and
// text output in graphics (40x25 cells of 8x8) and in text mode (the terminal).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/types.h"

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// 320x200, 256 colours, every pixel 0, the VGA default palette, cursor at (1, 1).
void SetGraphicsMode();
// One byte to a colour-register port: 3C8h sets the register index, each third
// write to 3C9h completes a register and steps the index on.
void WriteDacColor(Integer port, Integer value);

void PlotPixel(Integer x, Integer y, Integer colour);  // off screen: ignored
int ReadPixel(Integer x, Integer y);                    // off screen: -1
void DrawLine(Integer x1, Integer y1, Integer x2, Integer y2, Integer colour);
void DrawBox(Integer x1, Integer y1, Integer x2, Integer y2, Integer colour);

// Block buffer: 16-bit little-endian 8 x width, 16-bit height, then the rows from
// the top, one byte per pixel. A buffer too small, or a paste whose far corner is
// off the screen, ends the program with "Illegal function call".
void CopyBlock(Integer x1, Integer y1, Integer x2, Integer y2, std::span<std::uint8_t> buffer);
void PasteBlock(Integer x, Integer y, std::span<const std::uint8_t> buffer);

void SetTextColor(Integer colour);
void SetCursor(Integer row, Integer column);  // 1-based
void PrintLine(std::string_view text);        // code page 437 bytes

// 80x25 colour text: the window closes and text goes to the terminal the program
// was started from.
void SetTextMode();

// Inside the display adapter: the state that the display's own files share. The
// demo sees display.h, the hosts machine/screen.h.
#pragma once
#include <cstdint>
#include <string_view>

#include "machine/characters.h"  // Cp437ToUtf8, for the terminal side of text mode
#include "machine/screen.h"
#include "pc/display.h"

constexpr int kTextCellSize = 8;  // the 8x8 font of the 256-color mode
constexpr int kGraphicsTextColumns = 40;
constexpr int kGraphicsTextRows = 25;
constexpr int kTerminalColumns = 80;
constexpr int kTerminalRows = 25;

// Video memory and the mode flag.
extern ScreenMemory VgaPixels;
extern bool VgaGraphicsMode;

// Whether (x, y) is a pixel of the screen; drawing clips to it, block copies insist on it.
constexpr bool OnScreen(int x, int y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

// The color registers and the DAC's index and data ports.
void LoadDefaultPalette();
void ResetDac();
void DacSetWriteIndex(std::uint8_t index);
void DacSetReadIndex(std::uint8_t index);
void DacWriteData(std::uint8_t value);
std::uint8_t DacReadData();
std::uint8_t DacState();
std::uint8_t DacWriteIndex();

// Text output: cursor at (1, 1) and the mode's own text color.
constexpr int kGraphicsDefaultTextColor = 15;
constexpr int kTerminalDefaultTextColor = 7;
void ResetText(int color);
// The terminal side of text mode (terminal.cpp).
void StartTerminalText();
void TerminalMoveTo(int row, int column);
void TerminalPrintLine(std::string_view text, int color);

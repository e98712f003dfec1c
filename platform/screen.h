// The video memory that the host shows: 320x200 colour indices and the 256 colour
// registers (red, green, blue, 0 to 63 each).
#pragma once
#include <array>
#include <cstdint>

using ScreenMemory = std::array<std::uint8_t, 320 * 200>;
using PaletteMemory = std::array<std::uint8_t, 256 * 3>;

const ScreenMemory& ScreenPixels();
const PaletteMemory& PaletteRegisters();
// True while the display is in the 256-colour graphics mode.
bool InGraphicsMode();
// Back to the state at program start (tests).
void ResetDisplay();

// The video memory as a monitor sees it: 320x200 color indices, the 256 color
// registers (red, green, blue, 0 to 63 each), and whether the graphics mode is on.
#pragma once
#include <array>
#include <cstdint>

using ScreenMemory = std::array<std::uint8_t, 320 * 200>;
using PaletteMemory = std::array<std::uint8_t, 256 * 3>;

const ScreenMemory& ScreenPixels();
const PaletteMemory& PaletteRegisters();
// True while the display is in the 256-color graphics mode.
bool InGraphicsMode();

// A 6-bit color register value on the 0 to 255 scale of a monitor, a PNG or a
// texture: v * 255 / 63, rounded.
constexpr std::uint8_t ScaleDacToByte(int value) {
  return static_cast<std::uint8_t>((value * 255 + 31) / 63);
}

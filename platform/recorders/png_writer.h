// Still pictures of the screen: an 8-bit indexed PNG with the color registers as
// its palette, so a frame keeps the exact colors and indices it had.
#pragma once
#include <cstdint>
#include <span>
#include <string>

// The shape of a picture's pixels. The emulated screen's are 1.2 times taller than
// wide (320x200 shown at 4:3); its PNGs say so in a pHYs chunk (6 pixels a unit
// across, 5 down), so viewers and editors that read it show them at 4:3.
enum class PixelShape { kSquare, kScreen };

// pixels: width x height color indices, rows from the top; palette: 256 registers
// of red, green, blue, 0 to 63. False with the reason in error; a failed write
// leaves no partial file behind.
bool WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> palette,
                     PixelShape shape, std::string& error);

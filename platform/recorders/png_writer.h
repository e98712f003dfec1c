// Still pictures of the screen: an 8-bit indexed PNG with the color registers as
// its palette, so a frame keeps the exact colors and indices it had.
#pragma once
#include <cstdint>
#include <span>
#include <string>

// pixels: width x height color indices, rows from the top; palette: 256 registers
// of red, green, blue, 0 to 63. False with the reason in error; a failed write
// leaves no partial file behind.
bool WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> palette,
                     std::string& error);

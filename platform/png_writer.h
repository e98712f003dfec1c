// Still pictures of the screen: an 8-bit indexed PNG with the colour registers as
// its palette, so a frame keeps the exact colours and indices it had.
#pragma once
#include <cstdint>
#include <span>
#include <string>

// A 6-bit colour register value on the 0 to 255 scale of a PNG: v * 255 / 63, rounded.
constexpr std::uint8_t ScaleDacToByte(int value) {
  return static_cast<std::uint8_t>((value * 255 + 31) / 63);
}

// pixels: width x height colour indices, rows from the top; palette: 256 registers
// of red, green, blue, 0 to 63. False with the reason in error; a failed write
// leaves no partial file behind.
bool WriteIndexedPng(const std::string& path, int width, int height,
                     std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> palette,
                     std::string& error);

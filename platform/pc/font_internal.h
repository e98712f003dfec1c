// The PC's 8x8 character font, code page 437: row 0 at the top, bit 7 the leftmost pixel.
#pragma once
#include <array>
#include <cstdint>

using Glyph = std::array<std::uint8_t, 8>;

const Glyph& FontGlyph(std::uint8_t code);

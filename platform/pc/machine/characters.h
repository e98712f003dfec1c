// The PC's character set, for a host that draws text itself rather than leaving it
// to a terminal (the web page draws text mode in the PC's own font): the 8x8 glyph
// of each code of code page 437 and the Unicode character it stands for.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// Row 0 at the top, bit 7 the leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;
const Glyph& FontGlyph(std::uint8_t code);

// Code page 437 to UTF-8, all 256 codes; control codes give their PC glyphs, so
// nothing written to a terminal can act as a control sequence.
std::string_view Cp437ToUtf8(std::uint8_t code);

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "platform/pc/font_internal.h"
#include "tests/support/golden_text.h"

namespace {

bool Pixel(std::uint8_t code, int row, int column) {
  return (FontGlyph(code)[row] >> (7 - column)) & 1;
}

bool Empty(std::uint8_t code) {
  for (std::uint8_t row : FontGlyph(code))
    if (row) return false;
  return true;
}

// Every character the texts may use can be seen, the blank excepted, and keeps
// column 7 clear: the scroller paints column 7 black, and in a line of text it is
// the space between two characters.
TEST(Font, PrintableCharactersAreDrawnWithinColumnsZeroToSix) {
  EXPECT_TRUE(Empty(' '));
  for (int code = '!'; code <= '~'; ++code) {
    SCOPED_TRACE(static_cast<char>(code));
    EXPECT_FALSE(Empty(static_cast<std::uint8_t>(code)));
    for (int row = 0; row < 8; ++row) EXPECT_FALSE(Pixel(static_cast<std::uint8_t>(code), row, 7));
  }
}

// Two characters drawn alike would make some word unreadable (1 l I, 0 O, ...).
TEST(Font, PrintableCharactersAllDiffer) {
  std::map<Glyph, char> seen;
  for (int code = ' '; code <= '~'; ++code) {
    const auto [at, fresh] = seen.emplace(FontGlyph(static_cast<std::uint8_t>(code)), code);
    EXPECT_TRUE(fresh) << static_cast<char>(code) << " looks like " << at->second;
  }
}

TEST(Font, BlockCharactersFillTheirPartOfTheCell) {
  struct Case {
    std::uint8_t code;
    Glyph glyph;
  };
  const Case cases[] = {
      {0xDB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // full
      {0xDC, {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},  // lower half
      {0xDD, {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}},  // left half
      {0xDE, {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},  // right half
      {0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},  // upper half
  };
  for (const Case& c : cases) EXPECT_EQ(FontGlyph(c.code), c.glyph) << std::hex << int(c.code);
}

// Box lines must meet their neighbours' lines at the cell's edges. Along each edge
// a box character shows nothing, a single line or a double line, always at the
// same place, and at least two of its edges carry a line.
TEST(Font, BoxDrawingLinesMeetAtTheCellEdges) {
  // The pixels along an edge, as a bit string of 8.
  auto edge = [](std::uint8_t code, int side) {
    int bits = 0;
    for (int i = 0; i < 8; ++i) {
      const int row = side == 0 ? 0 : side == 1 ? 7 : i;
      const int column = side == 2 ? 0 : side == 3 ? 7 : i;
      bits = bits << 1 | Pixel(code, row, column);
    }
    return bits;
  };
  // Top and bottom edges are crossed by lines down, left and right edges by lines across.
  const int singleDown = 0b00011000, doubleDown = 0b01100110;
  const int singleAcross = 0b00010000, doubleAcross = 0b00101000;
  for (int code = 0xB3; code <= 0xDA; ++code) {
    SCOPED_TRACE(code);
    int lines = 0;
    for (int side = 0; side < 4; ++side) {
      const int bits = edge(static_cast<std::uint8_t>(code), side);
      const bool across = side >= 2;
      EXPECT_TRUE(bits == 0 || bits == (across ? singleAcross : singleDown) ||
                  bits == (across ? doubleAcross : doubleDown))
          << "side " << side;
      lines += bits != 0;
    }
    EXPECT_GE(lines, 2);
  }
}

// Every glyph against tests/driver/font_sheet.txt, so that a pixel changed in a code
// no shipped text uses is seen too. Rewritten, for an intended change, by
//   GALVORINE_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenSheet
TEST(Font, AllGlyphsMatchTheGoldenSheet) {
  std::string sheet =
      "# The 8x8 font: each code's glyph as 8 rows, row 0 at the top, the leftmost pixel\n"
      "# (bit 7) first, '#' ink and '.' blank. Printable ASCII codes show their character.\n"
      "# Written by: GALVORINE_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenSheet\n"
      "# A change here changes what the demo shows: say so in the commit message.\n";
  for (int code = 0; code < 256; ++code) {
    char heading[8];
    std::snprintf(heading, sizeof heading, "%02X", code);
    sheet += std::string("\n") + heading;
    if (code > ' ' && code < 0x7F) sheet += std::string(" ") + static_cast<char>(code);
    sheet += "\n";
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column)
        sheet += Pixel(static_cast<std::uint8_t>(code), row, column) ? '#' : '.';
      sheet += "\n";
    }
  }
  ExpectGoldenSheet("tests/driver/font_sheet.txt", sheet);
}

}  // namespace

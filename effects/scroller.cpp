#include "effects/scroller.h"

#include <string_view>

#include "driver/banner.h"
#include "driver/texts.h"
#include "pc/display.h"
#include "pc/keyboard.h"

Integer ScrollPos, ScrollColumn, ShadeStep, ShadeColor;
std::array<std::uint8_t, kScrollBandBytes> ScrollBand;

namespace {

// Palette entry 16 is black in the VGA default palette and is never reprogrammed,
// so a glyph printed in it stays invisible on the black screen yet reads back as
// something other than the background's 0.
constexpr Integer kInvisibleInk = 16;

// The band: 16 pixel rows, one 2x2 square per glyph pixel. New squares enter at
// x 316..317; x 318..319 are never drawn and feed black into the entry column on
// every shift.
constexpr Integer kBandTop = 175;
constexpr Integer kBandBottom = 190;
constexpr Integer kEntryLeft = 316;
constexpr Integer kScreenRight = kScreenWidth - 1;
constexpr Integer kSquare = 2;

constexpr std::string_view kEscape = "\x1b";

// The character at the 1-based position. Positions outside the text (an empty
// text, or a position someone set below 1) fall back to a blank, which draws
// nothing instead of reading outside the string.
std::string_view CharacterAt(Integer position) {
  if (position < 1 || static_cast<std::size_t>(position) > ScrollText.size()) return " ";
  return std::string_view(ScrollText).substr(static_cast<std::size_t>(position - 1), 1);
}

}  // namespace

void ScrollStep() {
  // Wrap only once the position has run one past the end, so the last character
  // is still shown. A position below 1 can only come from outside; restart there.
  if (ScrollPos < 1 || ScrollText.size() < static_cast<std::size_t>(ScrollPos)) ScrollPos = 1;

  // The display's own text output is the font: print the character into the
  // top-left cell, where the ink cannot be seen, and sample it back below.
  SetTextColor(kInvisibleInk);
  SetCursor(1, 1);
  PrintLine(CharacterAt(ScrollPos));

  ScrollColumn = static_cast<Integer>(ScrollColumn + 1);
  if (ScrollColumn == 8) {
    // The gap step: column -1 samples off the screen, and a zero step holds the
    // shade at 0 so that the next character starts its stripes afresh.
    ScrollPos = static_cast<Integer>(ScrollPos + 1);
    ScrollColumn = -1;
    ShadeStep = 0;
  }

  // Up to 4 and back down: glyph columns 0..7 get shades 1, 2, 3, 4, 3, 2, 1, 0.
  ShadeColor = static_cast<Integer>(ShadeColor + ShadeStep);
  if (ShadeColor > 3) ShadeStep = -1;
  if (ShadeColor < 1) ShadeStep = 1;

  for (Integer row = 0; row < 8; ++row) {
    if (ReadPixel(ScrollColumn, row) == kInvisibleInk) {
      const auto top = static_cast<Integer>(kBandTop + kSquare * row);
      DrawBox(kEntryLeft, top, static_cast<Integer>(kEntryLeft + 1), static_cast<Integer>(top + 1),
              ShadeColor);
    }
  }

  // The screen is the band's only store: lift x 2..319 and put it down at x 0.
  CopyBlock(kSquare, kBandTop, kScreenRight, kBandBottom, ScrollBand);
  PasteBlock(0, kBandTop, ScrollBand);

  // One key per step, so keys typed ahead of Esc are used up first.
  if (ReadKey() == kEscape) ShowExitBanner();
}

void ResetScroller() {
  ScrollPos = 0;
  ScrollColumn = 0;
  ShadeStep = 0;
  ShadeColor = 0;
  ScrollBand.fill(0);
}

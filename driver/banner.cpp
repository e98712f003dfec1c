// The exit banner: GALVORINE in block letters, four text rows high.
#include "driver/banner.h"

#include <cstddef>

#include "driver/texts.h"
#include "pc/display.h"
#include "pc/end_program.h"

namespace {

constexpr std::size_t kBannerWidth = 61;

// Code page 437's block characters.
constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalfBlock = '\xDC';
constexpr char kUpperHalfBlock = '\xDF';

// The banner as it looks, written in the Unicode blocks that stand for the three
// PC block characters, so the letters can be read and edited in the source.
// Each letter is 5 columns wide (I is 2), one blank column between letters, and
// the first letter in column 12.
constexpr std::string_view kDrawing[4] = {
    "           ▄███▄ ▄███▄ ██    ██ ██ ▄███▄ ████▄ ██ █▄ ██ █████",
    "           ██    ██ ██ ██    ██ ██ ██ ██ ██ ██ ██ ██▄██ ██▄▄ ",
    "           ██ ██ ██▀██ ██    ▀█▄█▀ ██ ██ ███▀  ██ ██ ▀█ ██▀▀ ",
    "           █████ ██ ██ █████  ███  █████ ██ ██ ██ ██ ██ █████",
};

using BannerLine = std::array<char, kBannerWidth>;

// Translates one drawn line to code page 437. Anything but a blank and the three
// blocks, or a line of the wrong width, stops the build.
consteval BannerLine ToCodePage437(std::string_view drawn) {
  BannerLine line{};
  std::size_t column = 0;
  for (std::size_t i = 0; i < drawn.size();) {
    if (column == kBannerWidth) throw "banner line too long";
    if (drawn[i] == ' ') {
      line[column++] = ' ';
      i += 1;
      continue;
    }
    // U+2580 upper half, U+2584 lower half, U+2588 full block: E2 96 80/84/88.
    if (drawn.substr(i, 2) != "\xE2\x96" || i + 2 >= drawn.size()) throw "not a block";
    switch (drawn[i + 2]) {
      case '\x80':
        line[column++] = kUpperHalfBlock;
        break;
      case '\x84':
        line[column++] = kLowerHalfBlock;
        break;
      case '\x88':
        line[column++] = kFullBlock;
        break;
      default:
        throw "not a block";
    }
    i += 3;
  }
  if (column != kBannerWidth) throw "banner line too short";
  return line;
}

constexpr BannerLine kLine1 = ToCodePage437(kDrawing[0]);
constexpr BannerLine kLine2 = ToCodePage437(kDrawing[1]);
constexpr BannerLine kLine3 = ToCodePage437(kDrawing[2]);
constexpr BannerLine kLine4 = ToCodePage437(kDrawing[3]);

}  // namespace

const std::array<std::string_view, 4> BannerLines = {
    std::string_view(kLine1.data(), kLine1.size()),
    std::string_view(kLine2.data(), kLine2.size()),
    std::string_view(kLine3.data(), kLine3.size()),
    std::string_view(kLine4.data(), kLine4.size()),
};

// The upper half of the title in green, the lower half in dark grey; the program
// ends with the banner left standing and the cursor below it.
void ShowExitBanner() {
  SetTextMode();
  SetTextColor(2);
  PrintLine(BannerLines[0]);
  PrintLine(BannerLines[1]);
  SetTextColor(8);
  PrintLine(BannerLines[2]);
  PrintLine(BannerLines[3]);
  EndProgram();
}

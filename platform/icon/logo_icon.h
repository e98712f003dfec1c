// The program's icon: the wireframe logo in one of its tumbling poses, drawn by the
// logo's own code on the screen and scaled down into a square. It is an indexed
// picture like the screen, with its own palette of 64 shades from black to the
// logo's light green, so it can be written as a PNG or made into a window icon.
#pragma once
#include <cstdint>
#include <vector>

#include "machine/screen.h"

struct LogoIcon {
  int size = 0;                      // width and height in pixels
  std::vector<std::uint8_t> pixels;  // size x size shades 0 to 63, rows from the top
  PaletteMemory palette{};           // 256 registers of red, green, blue, 0 to 63
};

// Draws the icon at size x size (at least 1). It uses the logo's tables and the
// screen and leaves both reset, as at program start.
LogoIcon DrawLogoIcon(int size);

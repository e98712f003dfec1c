// The video memory and the mode flag, as the display's files and the monitor share them.
#include "machine/screen.h"
#include "vga_internal.h"

ScreenMemory VgaPixels{};
bool VgaGraphicsMode = false;

const ScreenMemory& ScreenPixels() {
  return VgaPixels;
}

bool InGraphicsMode() {
  return VgaGraphicsMode;
}

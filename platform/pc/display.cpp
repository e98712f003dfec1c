// The display modes, and the display as at power-on.
#include "pc/display.h"

#include "machine/host.h"
#include "machine/reset.h"
#include "pc/fatal.h"
#include "pc/ioports.h"
#include "vga_internal.h"

void SetGraphicsMode() {
  // Memory, colors and cursor are ready before the window can show them.
  VgaPixels.fill(0);
  LoadDefaultPalette();
  ResetText(kGraphicsDefaultTextColor);
  if (!Host().openDisplay()) FatalError("Illegal function call", FaultAddress::kGraphicsMode);
  VgaGraphicsMode = true;
}

void SetTextMode() {
  Host().closeDisplay();
  VgaGraphicsMode = false;
  ResetText(kTerminalDefaultTextColor);
  StartTerminalText();
}

void ResetDisplay() {
  VgaPixels.fill(0);
  VgaGraphicsMode = false;
  ResetDac();
  ResetText(kTerminalDefaultTextColor);
}

void WriteDacColor(Integer port, Integer value) {
  OutPort(static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value));
}

// The display modes and the video memory behind them.
#include "platform/display.h"

#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/host.h"
#include "platform/ioports.h"
#include "platform/vga.h"

ScreenMemory VgaPixels{};
bool VgaGraphicsMode = false;

const ScreenMemory& ScreenPixels() {
  return VgaPixels;
}

bool InGraphicsMode() {
  return VgaGraphicsMode;
}

void ResetDisplay() {
  VgaPixels.fill(0);
  VgaGraphicsMode = false;
  ResetDac();
  ResetText(kTerminalDefaultTextColour);
}

void SetGraphicsMode() {
  DisarmFrameWait();
  // Memory, colours and cursor are ready before the window can show them.
  VgaPixels.fill(0);
  LoadDefaultPalette();
  ResetText(kGraphicsDefaultTextColour);
  if (!HostOpenWindow()) FatalError("Illegal function call", FaultAddress::kGraphicsMode);
  VgaGraphicsMode = true;
}

void SetTextMode() {
  DisarmFrameWait();
  HostCloseWindow();
  VgaGraphicsMode = false;
  ResetText(kTerminalDefaultTextColour);
  StartTerminalText();
}

void WriteDacColor(Integer port, Integer value) {
  DisarmFrameWait();
  OutPort(static_cast<std::uint16_t>(port), static_cast<std::uint8_t>(value));
}

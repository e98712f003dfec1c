// The browser host: the web page stands in for the window, the keyboard and the
// terminal around the emulated PC (page.js draws and listens; page_library.js is
// the bridge).
//
// The host's operations, as the page does them:
//   open          the page shows the graphics screen on its canvas
//   present       screen memory through the 256 colour registers to the canvas,
//                 only when either changed
//   pump events   nothing to do: the page's key handler fills the BIOS key buffer
//                 at once, as the PC's keyboard interrupt did (JavaScript runs it
//                 only while the program sleeps, so it never meets a half-done read)
//   sleep until   the call stack is unwound to give the browser its turn (Asyncify)
//                 and the program goes on when the machine time has come
//   wait for key  sleeps until the page sees a key or a click
//   shut down     the terminal view stays: the banner, or the fatal report
//
// A page run is live (real time, sound) or, given a clock or a frame count in the
// page's address, a render on simulated time that stops at its last frame and
// leaves it on the canvas, frame for frame the offline render's PNG.
#include "web/host_page.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/font.h"
#include "platform/host.h"
#include "platform/host_keys.h"
#include "platform/keyboard.h"
#include "platform/png_writer.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/screen_fit.h"
#include "platform/vga.h"
#include "web/audio_page.h"

// page_library.js
extern "C" {
int galvorine_page_open();
void galvorine_page_close();
void galvorine_page_show(const std::uint8_t* rgba, int width, int height);
}

namespace {

// The longest single sleep: the page's sound gets its register writes at least
// this often while the program waits.
constexpr int kLongestSleepMilliseconds = 50;

struct PageHost {
  HostMode mode = HostMode::kHeadless;
  bool open = false;
  // What the canvas shows, to draw only what changed.
  bool shownValid = false;
  ScreenMemory shownPixels{};
  PaletteMemory shownPalette{};
  std::array<std::uint8_t, kScreenWidth * kScreenHeight * 4> rgba{};
  // A render on simulated time: its last frame and the frame that presses Esc.
  long frame = 0;
  long lastFrame = 0;
  long escFrame = -1;
  // Keys and clicks seen by the page, for the fatal report's wait.
  unsigned long keyPresses = 0;
};

PageHost page;

void Present(bool force) {
  if (!page.open) return;
  const ScreenMemory& pixels = ScreenPixels();
  const PaletteMemory& palette = PaletteRegisters();
  if (!force && page.shownValid && pixels == page.shownPixels && palette == page.shownPalette) {
    return;
  }
  std::array<std::uint32_t, 256> colours;
  for (int k = 0; k < 256; ++k) {
    // Bytes red, green, blue, alpha in memory: the canvas's ImageData order.
    colours[k] = std::uint32_t{ScaleDacToByte(palette[3 * k] & 63)} |
                 std::uint32_t{ScaleDacToByte(palette[3 * k + 1] & 63)} << 8 |
                 std::uint32_t{ScaleDacToByte(palette[3 * k + 2] & 63)} << 16 | 0xFF000000u;
  }
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    std::memcpy(&page.rgba[4 * i], &colours[pixels[i]], 4);
  }
  page.shownPixels = pixels;
  page.shownPalette = palette;
  page.shownValid = true;
  galvorine_page_show(page.rgba.data(), kScreenWidth, kScreenHeight);
}

void SleepMilliseconds(int milliseconds) {
  SendPageAudio();  // the writes made so far reach the sound before the pause
  emscripten_sleep(static_cast<unsigned>(milliseconds));
}

}  // namespace

void StartPageRender(long lastFrame, long escFrame) {
  page.lastFrame = lastFrame;
  page.escFrame = escFrame;
  page.frame = 0;
  StartHost(HostMode::kOffline);
}

void StartHost(HostMode mode) {
  page.mode = mode;
}

void ResetHost() {
  page = PageHost{};
}

bool HostOpenWindow() {
  if (page.open) return true;
  page.open = galvorine_page_open() != 0;
  page.shownValid = false;
  return page.open;
}

void HostCloseWindow() {
  if (!page.open) return;
  page.open = false;
  galvorine_page_close();
}

void HostPresent() {
  Present(false);
}

void HostPumpEvents() {}

void HostFrameReady() {
  if (page.mode != HostMode::kOffline) {
    SendPageAudio();
    Present(false);
    return;
  }
  // A render: the last frame stays on the canvas, as the offline render's last PNG.
  ++page.frame;
  if (page.frame > page.lastFrame) EndProgram();
  if (page.frame == page.lastFrame) {
    Present(true);
    EndProgram();
  }
  // Pressed at the start of the frame's wait, so the frame's own scroller steps read it.
  if (page.frame == page.escFrame) PushKey("\x1b");
}

void HostSleepUntil(double machineTime) {
  Present(false);
  for (;;) {
    const double before = MachineTime();
    if (before >= machineTime) return;
    // Rounded up, so the wait never ends a little early and turns into a spin.
    const double remaining = std::ceil((machineTime - before) * 1000.0);
    SleepMilliseconds(
        static_cast<int>(std::clamp(remaining, 1.0, 1.0 * kLongestSleepMilliseconds)));
    // A simulated timeline does not move while we sleep: nothing to wait for.
    if (MachineTime() == before) return;
  }
}

void HostWaitForAnyKey() {
  const unsigned long before = page.keyPresses;
  while (page.keyPresses == before) SleepMilliseconds(kLongestSleepMilliseconds);
}

void ShutdownHost() {
  SendPageAudio();
}

// What page.js calls.
extern "C" {

// A key went down in the page: the host's own keys (full screen) are handed back
// to the page, every other key goes into the BIOS key buffer as the desktop's
// window puts it there. modifiers: bits 0 Shift, 1 Ctrl, 2 Alt, 3 Caps Lock, 4 Num
// Lock. Returns the HostKeyAction for the page to carry out.
EMSCRIPTEN_KEEPALIVE int PageKeyDown(int hidUsage, int modifierBits) {
  KeyModifiers modifiers;
  modifiers.shift = (modifierBits & 1) != 0;
  modifiers.ctrl = (modifierBits & 2) != 0;
  modifiers.alt = (modifierBits & 4) != 0;
  modifiers.capsLock = (modifierBits & 8) != 0;
  modifiers.numLock = (modifierBits & 16) != 0;
  const HostKeyAction action = HostKeyActionFor(hidUsage, modifiers);
  if (action == HostKeyAction::kCloseWindow) {
    // As closing the desktop's window: the demo ends through its banner.
    ++page.keyPresses;
    PushKey("\x1b");
  } else if (action == HostKeyAction::kNone) {
    const std::string key = PcKeyString(hidUsage, modifiers);
    if (!key.empty()) {
      ++page.keyPresses;
      PushKey(key);
    }
  }
  return static_cast<int>(action);
}

// A click answers the fatal report's "Hit any key" as a key would.
EMSCRIPTEN_KEEPALIVE void PageClick() {
  ++page.keyPresses;
}

// The desktop's fit of the picture into an output of width x height pixels:
// x, y, width, height, then the whole-number enlargement before the smooth step.
EMSCRIPTEN_KEEPALIVE const int* PageFitScreen(int outputWidth, int outputHeight) {
  static std::array<int, 6> result;
  const ScreenFit fit = FitScreen(outputWidth, outputHeight);
  result = {fit.x, fit.y, fit.width, fit.height, fit.scaleX, fit.scaleY};
  return result.data();
}

// For the page's terminal view (the banner, the fatal report): the PC font, the
// Unicode of each of its codes, and the 16 colours of text mode.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* PageFont() {
  static std::array<std::uint8_t, 256 * 8> glyphs;
  for (int code = 0; code < 256; ++code) {
    const Glyph& glyph = FontGlyph(static_cast<std::uint8_t>(code));
    std::copy(glyph.begin(), glyph.end(), glyphs.begin() + 8 * code);
  }
  return glyphs.data();
}

EMSCRIPTEN_KEEPALIVE const char* PageCodeText(int code) {
  static std::array<char, 8> text;
  const std::string_view utf8 = Cp437ToUtf8(static_cast<std::uint8_t>(code));
  text.fill(0);
  std::copy_n(utf8.begin(), std::min<std::size_t>(utf8.size(), text.size() - 1), text.begin());
  return text.data();
}

// The colour registers as text mode sets them (its 16 colours are registers 0 to
// 15), as bytes red, green, blue. Asked before the program starts, so the
// registers are back at their power-on state afterwards.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* PageTextColours() {
  static std::array<std::uint8_t, 16 * 3> colours;
  LoadDefaultPalette();
  const PaletteMemory& palette = PaletteRegisters();
  for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = ScaleDacToByte(palette[k] & 63);
  ResetDac();
  return colours.data();
}

// For tests and the curious: the video memory behind the canvas.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* PageScreenPixels() {
  return ScreenPixels().data();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* PagePaletteRegisters() {
  return PaletteRegisters().data();
}

}  // extern "C"

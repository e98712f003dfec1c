// The browser host: the web page stands in for the window, the keyboard and the
// terminal around the emulated PC (page.js draws and listens; page_library.js is
// the bridge). Its row of the host table:
//   openDisplay   the page shows the graphics screen on its canvas
//   closeDisplay  the page shows its text screen, where standard output goes
//   showScreen,   screen memory through the 256 color registers to the canvas,
//   presentFrame  only when either changed; a render counts the frame and, every
//                 25 ms of its work, tells the page its progress and gives the
//                 browser its turn (Asyncify), so the tab answers and Esc reaches it
//   holdFrame     while the viewer has paused (Pause or P), sleeps with the machine
//                 timeline held; the full stop lets one frame run
//   pumpEvents    nothing to do: the page's key handler fills the BIOS key buffer
//                 at once, as the PC's keyboard interrupt did (JavaScript runs it
//                 only while the program sleeps, so it never meets a half-done read)
//   sleepUntil    the call stack is unwound to give the browser its turn (Asyncify)
//                 and the program goes on when the machine time has come
//   waitForKey    sleeps until the page sees a key or a click
//   shutDown      the chip's outputs finished; the page keeps what it shows
//
// A page run is live (real time, sound) or, given a clock or a frame count in the
// page's address, a render on simulated time that stops at its last frame and
// leaves it on the canvas, frame for frame the offline render's PNG.
#include "host_page.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "audio_page.h"
#include "chip/socket.h"
#include "hosts/host_keys.h"
#include "hosts/screen_fit.h"
#include "icon/logo_icon.h"
#include "machine/characters.h"
#include "machine/host.h"
#include "machine/keys.h"
#include "machine/screen.h"
#include "machine/timeline.h"
#include "pc/display.h"
#include "pc/end_program.h"

// page_library.js
extern "C" {
int galvorine_page_open();
void galvorine_page_close();
void galvorine_page_show(const std::uint8_t* rgba, int width, int height);
void galvorine_page_progress(double framesDone, double framesInAll);
}

namespace {

// The longest single sleep: the page's sound gets its register writes at least
// this often while the program waits.
constexpr int kLongestSleepMilliseconds = 50;
// The longest a render on simulated time keeps the browser's thread: the tab answers
// within this (and one frame's work) however long the render.
constexpr double kRenderSliceMilliseconds = 25.0;

struct PageHost {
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
  double sliceStart = 0.0;  // emscripten_get_now() when the render last gave way
  // The viewer's pause, and one frame asked for while paused.
  bool paused = false;
  bool stepWanted = false;
  // Keys and clicks seen by the page, for the fatal report's wait.
  unsigned long keyPresses = 0;
};

PageHost Page;

void Show(bool force) {
  if (!Page.open) return;
  const ScreenMemory& pixels = ScreenPixels();
  const PaletteMemory& palette = PaletteRegisters();
  if (!force && Page.shownValid && pixels == Page.shownPixels && palette == Page.shownPalette) {
    return;
  }
  std::array<std::uint32_t, 256> colors;
  for (int k = 0; k < 256; ++k) {
    // Bytes red, green, blue, alpha in memory: the canvas's ImageData order.
    colors[k] = std::uint32_t{ScaleDacToByte(palette[3 * k] & 63)} |
                std::uint32_t{ScaleDacToByte(palette[3 * k + 1] & 63)} << 8 |
                std::uint32_t{ScaleDacToByte(palette[3 * k + 2] & 63)} << 16 | 0xFF000000u;
  }
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    std::memcpy(&Page.rgba[4 * i], &colors[pixels[i]], 4);
  }
  Page.shownPixels = pixels;
  Page.shownPalette = palette;
  Page.shownValid = true;
  galvorine_page_show(Page.rgba.data(), kScreenWidth, kScreenHeight);
}

void SleepMilliseconds(int milliseconds) {
  SendPageAudio();  // the writes made so far reach the sound before the pause
  emscripten_sleep(static_cast<unsigned>(milliseconds));
}

bool OpenDisplay() {
  if (!Page.open) {
    Page.open = galvorine_page_open() != 0;
    Page.shownValid = false;
  }
  return Page.open;
}

void CloseDisplay() {
  if (!Page.open) return;
  Page.open = false;
  galvorine_page_close();
}

void ShowScreen() {
  Show(false);
}

void PresentLiveFrame() {
  SendPageAudio();
  Show(false);
}

// A render: the last frame stays on the canvas, as the offline render's last PNG.
void PresentRenderedFrame() {
  ++Page.frame;
  if (Page.frame > Page.lastFrame) EndProgram();
  if (Page.frame == Page.lastFrame) {
    Show(true);
    EndProgram();
  }
  // Pressed at the start of the frame's wait, so the frame's own scroller steps read it.
  if (Page.frame == Page.escFrame) PushKey("\x1b");
  if (emscripten_get_now() - Page.sliceStart >= kRenderSliceMilliseconds) {
    galvorine_page_progress(static_cast<double>(Page.frame), static_cast<double>(Page.lastFrame));
    emscripten_sleep(0);  // the page's key handler may push Esc meanwhile
    Page.sliceStart = emscripten_get_now();
  }
}

// The viewer's pause, between two frames with the frame on the screen: the clock
// the demo reads, the bus and the chip see no time pass (the notes sounding go on,
// as the chip holds them). A step lets one frame run, then holds again.
void HoldFrame() {
  if (!Page.paused) return;
  HoldMachineTime();
  while (Page.paused && !Page.stepWanted) SleepMilliseconds(kLongestSleepMilliseconds);
  Page.stepWanted = false;
  GoOnWithMachineTime();
}

void PumpEvents() {}

void SleepUntil(double machineTime) {
  Show(false);
  const double remaining = std::ceil((machineTime - MachineTime()) * 1000.0);
  // Rounded up, so the wait never ends a little early and turns into a spin.
  if (remaining > 0) {
    SleepMilliseconds(static_cast<int>(std::min(remaining, 1.0 * kLongestSleepMilliseconds)));
  }
}

void WaitForKey() {
  const unsigned long before = Page.keyPresses;
  while (Page.keyPresses == before) SleepMilliseconds(kLongestSleepMilliseconds);
}

bool ShutDown() {
  SendPageAudio();
  return FinishChipOutputs();
}

constexpr HostOperations kPageLiveHost = {
    .openDisplay = OpenDisplay,
    .closeDisplay = CloseDisplay,
    .showScreen = ShowScreen,
    .presentFrame = PresentLiveFrame,
    .holdFrame = HoldFrame,
    .pumpEvents = PumpEvents,
    .sleepUntil = SleepUntil,
    .waitForKey = WaitForKey,
    .shutDown = ShutDown,
};

// On simulated time the host never sleeps.
constexpr HostOperations kPageRenderHost = {
    .openDisplay = OpenDisplay,
    .closeDisplay = CloseDisplay,
    .showScreen = ShowScreen,
    .presentFrame = PresentRenderedFrame,
    .pumpEvents = PumpEvents,
    .waitForKey = WaitForKey,
    .shutDown = ShutDown,
};

}  // namespace

void StartPageHost() {
  UseHost(kPageLiveHost);
  StartRealClock();
  StartPageAudio();
}

void StartPageRender(double clockStart, long lastFrame, long escFrame) {
  Page.frame = 0;
  Page.lastFrame = lastFrame;
  Page.escFrame = escFrame;
  Page.sliceStart = emscripten_get_now();
  UseHost(kPageRenderHost);
  StartSimulatedClock(clockStart);
}

// What page.js calls.
extern "C" {

// A key went down in the page: the host's own keys (full screen) are handed back
// to the page, every other key goes into the BIOS key buffer as the desktop's
// window puts it there. modifiers: bits 0 Shift, 1 Ctrl, 2 Alt, 3 Caps Lock, 4 Num
// Lock, 5 the key's repeat while held. Returns the HostKeyAction for the page to carry out.
EMSCRIPTEN_KEEPALIVE int PageKeyDown(int hidUsage, int modifierBits) {
  KeyModifiers modifiers;
  modifiers.shift = (modifierBits & 1) != 0;
  modifiers.ctrl = (modifierBits & 2) != 0;
  modifiers.alt = (modifierBits & 4) != 0;
  modifiers.capsLock = (modifierBits & 8) != 0;
  modifiers.numLock = (modifierBits & 16) != 0;
  const HostKeyAction action = HostKeyActionFor(hidUsage, modifiers);
  const bool repeat = (modifierBits & 32) != 0;
  if (action == HostKeyAction::kCloseWindow) {
    // As closing the desktop's window: the demo ends through its banner.
    Page.paused = false;
    ++Page.keyPresses;
    PushKey("\x1b");
  } else if (action == HostKeyAction::kTogglePause) {
    if (!repeat) Page.paused = !Page.paused;
  } else if (action == HostKeyAction::kStepFrame) {
    Page.stepWanted = Page.paused;  // held down, it steps at the keyboard's repeat rate
  } else if (action == HostKeyAction::kNone) {
    const std::string key = PcKeyString(hidUsage, modifiers);
    if (!key.empty()) {
      if (key == "\x1b") Page.paused = false;  // a paused demo is ended by Esc too
      ++Page.keyPresses;
      PushKey(key);
    }
  }
  return static_cast<int>(action);
}

// The pause as the page's controls set it (the keys' own go through PageKeyDown):
// 1 pauses, 0 goes on; the pause in force either way.
EMSCRIPTEN_KEEPALIVE int PageSetPaused(int paused) {
  if (paused >= 0) Page.paused = paused != 0;
  return Page.paused ? 1 : 0;
}

// While paused, one frame on (the full stop's work).
EMSCRIPTEN_KEEPALIVE void PageStepFrame() {
  Page.stepWanted = Page.paused;
}

// A click answers the fatal report's "Hit any key" as a key would.
EMSCRIPTEN_KEEPALIVE void PageClick() {
  ++Page.keyPresses;
}

// The desktop's fit of the picture into an output of width x height pixels:
// x, y, width, height, then the whole-number enlargement before the smooth step.
// wholePixels: F10's whole-pixel enlargement only, as --pixel-perfect.
EMSCRIPTEN_KEEPALIVE const int* PageFitScreen(int outputWidth, int outputHeight, int wholePixels) {
  static std::array<int, 6> result;
  const ScreenFit fit =
      FitScreen(outputWidth, outputHeight, PictureShape::kFourByThree, wholePixels != 0);
  result = {fit.x, fit.y, fit.width, fit.height, fit.scaleX, fit.scaleY};
  return result.data();
}

// For the page's text screen (the banner, the fatal report): the PC font and the
// Unicode of each of its codes.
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

// The page's icon in the browser's tab: the program's own (icon/logo_icon.h), drawn
// before the program starts, at size x size as RGBA rows from the top.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* PageIcon(int size) {
  static std::vector<std::uint8_t> rgba;
  const LogoIcon icon = DrawLogoIcon(size);
  rgba.resize(4 * icon.pixels.size());
  for (std::size_t k = 0; k < icon.pixels.size(); ++k) {
    const std::uint8_t* rgb = &icon.palette[3 * icon.pixels[k]];
    for (int c = 0; c < 3; ++c) rgba[4 * k + c] = ScaleDacToByte(rgb[c]);
    rgba[4 * k + 3] = 0xFF;
  }
  return rgba.data();
}

// The page's key help, from the table the desktop's --help lists: row `index` as
// "demo" or "window", a tab, the keys, a tab, what they do; null past the last.
EMSCRIPTEN_KEEPALIVE const char* PageKeyHelp(int index) {
  static std::string row;
  const std::span<const KeyHelp> demo = DemoKeysHelp();
  const std::span<const KeyHelp> host = HostKeysHelp();
  const auto k = static_cast<std::size_t>(index);
  if (index < 0 || k >= demo.size() + host.size()) return nullptr;
  const bool ofDemo = k < demo.size();
  const KeyHelp& help = ofDemo ? demo[k] : host[k - demo.size()];
  row = std::string(ofDemo ? "demo" : "window") + '\t' + help.keys + '\t' + help.effect;
  return row.c_str();
}

// For tests and the curious: the video memory behind the canvas.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* PageScreenPixels() {
  return ScreenPixels().data();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* PagePaletteRegisters() {
  return PaletteRegisters().data();
}

}  // extern "C"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include "hosts/host_keys.h"
#include "hosts/screen_fit.h"
#include "live_capture_internal.h"
#include "live_window_internal.h"
#include "machine/keys.h"
#include "machine/screen.h"
#include "pc/display.h"
#include "window_manager_internal.h"

namespace {

class HostWindow {
 public:
  bool Open(bool fullScreen);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  void Show(bool force);
  void Handle(const SDL_Event& event);
  void AfterEvents();
  unsigned long KeyPresses() const { return keyPresses_; }

 private:
  bool Fail(const char* what);
  void SetFullScreen(bool on);
  void HandleKey(const SDL_KeyboardEvent& key);
  void RequestClose();
  bool PrepareScaledTexture(int scaleX, int scaleY);
  void UploadScreen();
  // What the window shows (the screen memory until it has shown anything).
  const ScreenMemory& Shown() const { return shownValid_ ? shownPixels_ : ScreenPixels(); }
  const PaletteMemory& ShownPalette() const {
    return shownValid_ ? shownPalette_ : PaletteRegisters();
  }
  // "GALVORINE", or that it is recording.
  void ShowTitle();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screen_ = nullptr;  // 320x200, sampled nearest
  SDL_Texture* scaled_ = nullptr;  // whole-number enlargement, sampled smoothly
  int scaledX_ = 0;
  int scaledY_ = 0;
  bool fullScreen_ = false;
  bool windowManager_ = true;  // false: full screen is a window covering the display
  SDL_Rect windowed_ = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720};
  bool needsRedraw_ = true;
  bool closePending_ = false;
  unsigned long keyPresses_ = 0;
  bool shownValid_ = false;
  bool titleRecording_ = false;
  ScreenMemory shownPixels_{};
  PaletteMemory shownPalette_{};
};

HostWindow Window;

// The client size of a new window: the largest whole multiple of 320x240 that
// leaves some of the desktop free, so the 4:3 picture is scaled evenly.
void WindowedSize(int& width, int& height) {
  int multiple = 3;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    multiple = std::min(usable.w * 9 / 10 / 320, usable.h * 9 / 10 / 240);
    multiple = std::clamp(multiple, 1, 4);
  }
  width = 320 * multiple;
  height = 240 * multiple;
}

// SDL makes a new window when a renderer needs OpenGL and the window was made
// without it; asking for it at once keeps one window for the whole run.
Uint32 RendererWindowFlags() {
  SDL_RendererInfo info;
  if (SDL_GetNumRenderDrivers() > 0 && SDL_GetRenderDriverInfo(0, &info) == 0 &&
      info.name != nullptr && SDL_strncmp(info.name, "opengl", 6) == 0) {
    return SDL_WINDOW_OPENGL;
  }
  return 0;
}

// Whether SDL's video driver of that name puts a picture where someone sees it, and
// could reach a screen in this session: a window system named by its variable, or
// KMS/DRM from a Linux virtual console. SDL's others (offscreen, dummy, evdev) draw
// for nobody; SDL falls back to them when nothing else starts, and the demo would
// then run unseen for ever, so they are only taken when SDL_VIDEODRIVER names them.
bool ShowsAPicture(const char* driver) {
  const auto variableSet = [](const char* name) {
    const char* value = SDL_getenv(name);
    return value != nullptr && value[0] != '\0';
  };
  if (SDL_strcasecmp(driver, "x11") == 0) return variableSet("DISPLAY");
  if (SDL_strcasecmp(driver, "wayland") == 0) return variableSet("WAYLAND_DISPLAY");
  if (SDL_strcasecmp(driver, "kmsdrm") == 0) {
    const char* terminal = ttyname(STDIN_FILENO);
    return terminal != nullptr && SDL_strncmp(terminal, "/dev/tty", 8) == 0 && terminal[8] >= '0' &&
           terminal[8] <= '9';
  }
  return false;
}

// SDL's video with the first driver that shows a picture, or with the one the user
// names in SDL_VIDEODRIVER (any of them, offscreen and dummy too). False with
// SDL's error, or with the reason there is no display at all.
bool StartVideo() {
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (asked != nullptr && asked[0] != '\0') return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  bool tried = false;
  for (int k = 0; k < SDL_GetNumVideoDrivers(); ++k) {
    const char* driver = SDL_GetVideoDriver(k);
    if (driver == nullptr || !ShowsAPicture(driver)) continue;
    tried = true;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  }
  if (!tried) {
    SDL_SetError(
        "neither DISPLAY nor WAYLAND_DISPLAY is set, so no window can be shown (an "
        "offline render, --output, needs none)");
  }
  return false;
}

bool HostWindow::Fail(const char* what) {
  std::fprintf(stderr, "galvorine: cannot open the display: %s%s%s\n", what, *what ? ": " : "",
               SDL_GetError());
  Close();
  return false;
}

bool HostWindow::Open(bool fullScreen) {
  if (IsOpen()) return true;
  // The host handles SIGINT and SIGTERM itself (SDL would turn them into a quit).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // The demo paces itself by its clock; a present must never wait for the retrace.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (!StartVideo()) return Fail("");
  int width = 0;
  int height = 0;
  WindowedSize(width, height);
  auto create = [&](Uint32 extraFlags) {
    // Hidden until it has its final size, so it never flashes up as a small window.
    return SDL_CreateWindow(
        "GALVORINE", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN | extraFlags);
  };
  Uint32 rendererFlags = RendererWindowFlags();
  window_ = create(rendererFlags);
  // A display without OpenGL still takes a plain window (drawn by SDL's software renderer).
  if (window_ == nullptr && rendererFlags != 0) window_ = create(0);
  if (window_ == nullptr) return Fail("");
  windowManager_ = DisplayHasWindowManager(window_);
  SDL_SetWindowMinimumSize(window_, 320, 240);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) return Fail("no renderer");
  screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              kScreenWidth, kScreenHeight);
  if (screen_ == nullptr) return Fail("no texture");
  SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
  // Keys are read as positions, as the PC's keyboard sent them; no text input or IME.
  SDL_StopTextInput();
  fullScreen_ = false;
  if (fullScreen) SetFullScreen(true);
  SDL_ShowCursor(fullScreen_ ? SDL_DISABLE : SDL_ENABLE);
  SDL_ShowWindow(window_);
  needsRedraw_ = true;
  shownValid_ = false;
  titleRecording_ = false;
  closePending_ = false;
  ShowTitle();
  Show(true);
  return true;
}

void HostWindow::Close() {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (screen_ != nullptr) SDL_DestroyTexture(screen_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  bool wasOpen = window_ != nullptr;
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  scaled_ = nullptr;
  screen_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  scaledX_ = scaledY_ = 0;
  if (wasOpen || SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool HostWindow::PrepareScaledTexture(int scaleX, int scaleY) {
  if (scaled_ != nullptr && scaleX == scaledX_ && scaleY == scaledY_) return true;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = nullptr;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || !(info.flags & SDL_RENDERER_TARGETTEXTURE)) {
    return false;
  }
  scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              kScreenWidth * scaleX, kScreenHeight * scaleY);
  if (scaled_ == nullptr) return false;
  SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  scaledX_ = scaleX;
  scaledY_ = scaleY;
  return true;
}

void HostWindow::UploadScreen() {
  const PaletteMemory& palette = PaletteRegisters();
  std::array<std::uint32_t, 256> colors;
  for (int k = 0; k < 256; ++k) {
    colors[k] = 0xFF000000u | std::uint32_t{ScaleDacToByte(palette[3 * k] & 63)} << 16 |
                std::uint32_t{ScaleDacToByte(palette[3 * k + 1] & 63)} << 8 |
                ScaleDacToByte(palette[3 * k + 2] & 63);
  }
  void* memory = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screen_, nullptr, &memory, &pitch) != 0) return;
  const ScreenMemory& pixels = ScreenPixels();
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(memory) + y * pitch);
    const std::uint8_t* source = pixels.data() + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) row[x] = colors[source[x]];
  }
  SDL_UnlockTexture(screen_);
}

void HostWindow::Show(bool force) {
  if (!IsOpen()) return;
  const ScreenMemory& pixels = ScreenPixels();
  const PaletteMemory& palette = PaletteRegisters();
  bool changed = !shownValid_ || pixels != shownPixels_ || palette != shownPalette_;
  if (!changed && !needsRedraw_ && !force) return;
  if (changed) {
    UploadScreen();
    shownPixels_ = pixels;
    shownPalette_ = palette;
    shownValid_ = true;
    RecordShownFrame(shownPixels_, shownPalette_);
    ShowTitle();
  }
  needsRedraw_ = false;

  int outputWidth = 0;
  int outputHeight = 0;
  if (SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight) != 0 || outputWidth <= 0 ||
      outputHeight <= 0) {
    return;
  }
  ScreenFit fit = FitScreen(outputWidth, outputHeight);
  SDL_Rect target = {fit.x, fit.y, fit.width, fit.height};
  SDL_Texture* source = screen_;
  if (PrepareScaledTexture(fit.scaleX, fit.scaleY) &&
      SDL_SetRenderTarget(renderer_, scaled_) == 0) {
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    source = scaled_;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &target);
  SDL_RenderPresent(renderer_);
}

void HostWindow::ShowTitle() {
  const bool recording = RecordingRuns();
  if (recording == titleRecording_) return;
  titleRecording_ = recording;
  SDL_SetWindowTitle(window_, recording ? "GALVORINE (recording)" : "GALVORINE");
}

void HostWindow::SetFullScreen(bool on) {
  if (on == fullScreen_) return;
  if (windowManager_) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  } else if (on) {
    // No one to ask: the window itself covers its display, and gets its place back later.
    SDL_Rect display;
    int index = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) != 0) return;
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
  } else {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  fullScreen_ = on;
  SDL_ShowCursor(fullScreen_ ? SDL_DISABLE : SDL_ENABLE);
  needsRedraw_ = true;
}

void HostWindow::RequestClose() {
  closePending_ = true;
  ++keyPresses_;
}

void HostWindow::HandleKey(const SDL_KeyboardEvent& key) {
  Uint16 mod = key.keysym.mod;
  KeyModifiers modifiers;
  modifiers.shift = (mod & KMOD_SHIFT) != 0;
  modifiers.ctrl = (mod & KMOD_CTRL) != 0;
  modifiers.alt = (mod & KMOD_ALT) != 0;
  modifiers.capsLock = (mod & KMOD_CAPS) != 0;
  modifiers.numLock = (mod & KMOD_NUM) != 0;
  int position = static_cast<int>(key.keysym.scancode);
  switch (HostKeyActionFor(position, modifiers)) {
    case HostKeyAction::kToggleFullScreen:
      if (!key.repeat) SetFullScreen(!fullScreen_);
      return;
    case HostKeyAction::kCloseWindow:
      if (!key.repeat) RequestClose();
      return;
    case HostKeyAction::kScreenshot:
      if (!key.repeat) SaveScreenshot(Shown(), ShownPalette());
      return;
    case HostKeyAction::kToggleRecording:
      if (!key.repeat) ToggleRecording(Shown(), ShownPalette());
      ShowTitle();
      return;
    case HostKeyAction::kNone:
      break;
  }
  // A held key repeats at the system's typematic rate, each repeat a key of its own.
  std::string pcKey = PcKeyString(position, modifiers);
  if (pcKey.empty()) return;
  ++keyPresses_;
  PushKey(pcKey);
}

void HostWindow::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      RequestClose();
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          RequestClose();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          needsRedraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      needsRedraw_ = true;
      shownValid_ = false;
      break;
    case SDL_KEYDOWN:
      HandleKey(event.key);
      break;
    default:
      break;
  }
}

void HostWindow::AfterEvents() {
  if (!IsOpen()) return;
  if (closePending_ && PushKey("\x1b")) closePending_ = false;
  if (needsRedraw_) Show(true);
}

}  // namespace

bool OpenHostWindow(bool fullScreen) {
  return Window.Open(fullScreen);
}
bool HostWindowIsOpen() {
  return Window.IsOpen();
}
void CloseHostWindow() {
  Window.Close();
}
void ShowScreenInWindow() {
  Window.Show(false);
}

void HandleWindowEvents() {
  if (!Window.IsOpen()) return;
  SDL_Event event;
  while (Window.IsOpen() && SDL_PollEvent(&event)) Window.Handle(event);
  Window.AfterEvents();
}

void WaitForWindowEvents(int milliseconds) {
  if (!Window.IsOpen()) return;
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, std::max(milliseconds, 0)) != 0) Window.Handle(event);
  HandleWindowEvents();
}

unsigned long WindowKeyPresses() {
  return Window.KeyPresses();
}

void DiscardWindowKeys() {
  if (!Window.IsOpen()) return;
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
}

void QuitSdl() {
  Window.Close();
  SDL_Quit();
}

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "hosts/host_keys.h"
#include "hosts/live.h"
#include "hosts/screen_fit.h"
#include "hosts/window_overlay.h"
#include "hosts/window_picture.h"
#include "live_audio_internal.h"
#include "live_capture_internal.h"
#include "live_window_internal.h"
#include "machine/keys.h"
#include "machine/screen.h"
#include "pc/display.h"
#include "window_manager_internal.h"

namespace {

class HostWindow {
 public:
  bool Open(const PlatformOptions& options);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  void Show(bool force);
  void Handle(const SDL_Event& event);
  void AfterEvents();
  unsigned long KeyPresses() const { return keyPresses_; }
  WindowPlacement Placement() const;
  bool PauseWanted() const { return pauseWanted_; }
  bool TakeFrameStep() {
    const bool step = frameStep_;
    frameStep_ = false;
    return step;
  }
  // Held, the machine leaves the screen to the screensaver, and holds it off again
  // when it goes on.
  void ShowHeld(bool held) {
    if (held && !held_) Notify("paused (Pause or P: go on, .: one frame)");
    held_ = held;
    if (held) {
      SDL_EnableScreenSaver();
      LetTheX11ScreenSaverStart(window_);
    } else if (!SDL_GetHintBoolean(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, SDL_FALSE)) {
      SDL_DisableScreenSaver();  // unless the user lets it start at any time
    }
    ShowTitle();
  }

 private:
  bool Fail(const char* what);
  void SetFullScreen(bool on);
  void HandleKey(const SDL_KeyboardEvent& key);
  void RequestClose();
  void GoOn() { pauseWanted_ = false; }
  void ChangeVolume(HostKeyAction action);
  // In a window the cursor shows while the mouse moves and hides when it has rested
  // for a while, so that it never stands over the picture; full screen hides it.
  void UpdateCursor(bool moved);
  // "GALVORINE", and what the viewer should know at the moment.
  void ShowTitle();
  // A line over the picture for a moment (unless --no-osd), and what is over it now.
  void Notify(std::string line);
  void NoticeRecording();
  OverlayContent Overlay() const;
  SDL_Rect VisibleArea(int width, int height) const;
  // What the window shows (the screen memory until it has shown anything): what a
  // screenshot saves and a recording starts from.
  const ScreenMemory& Shown() const { return shownValid_ ? shownPixels_ : ScreenPixels(); }
  const PaletteMemory& ShownPalette() const {
    return shownValid_ ? shownPalette_ : PaletteRegisters();
  }

  SDL_Window* window_ = nullptr;
  // The window's frame buffer as SDL last gave it; the picture is drawn into it (or,
  // for a frame buffer not of 32-bit XRGB, into staging_, converted when shown).
  SDL_Surface* frame_ = nullptr;
  void* framePixels_ = nullptr;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  SDL_Surface* staging_ = nullptr;
  ScreenFit fit_{};
  SDL_Rect visible_{};
  WindowPicture picture_;
  PictureLook look_ = PictureLook::kCrisp;
  PictureShape shape_ = PictureShape::kFourByThree;
  bool wholePixels_ = false;
  bool fullScreen_ = false;
  bool windowManager_ = true;  // false: full screen is a window covering the display
  SDL_Rect windowed_ = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720};
  bool needsRedraw_ = true;
  bool closePending_ = false;
  bool pauseWanted_ = false;
  bool frameStep_ = false;
  bool held_ = false;  // the machine stands still (the title says so)
  Uint64 pointerMovedAt_ = 0;
  bool cursorShown_ = true;
  // A word in the title for a moment (the sound's level), until noticeUntil_.
  std::string notice_;
  Uint64 noticeUntil_ = 0;
  std::string title_;
  // Over the picture: a line until overlayUntil_ (the level, pause, recording), the
  // steady marks, the key help; what was last drawn and where.
  bool osd_ = true;
  std::string overlayNotice_;
  Uint64 overlayUntil_ = 0;
  bool keyHelp_ = false;
  bool recordingSeen_ = false;
  OverlayContent drawnOverlay_;
  PictureArea overlayArea_{0, 0, 0, 0};
  unsigned long keyPresses_ = 0;
  bool shownValid_ = false;
  ScreenMemory shownPixels_{};
  PaletteMemory shownPalette_{};
  WindowPlacement closed_{};  // as the window stood when it last closed
};

HostWindow Window;

struct WindowIcon {
  int size = 0;
  std::vector<std::uint32_t> pixels;
};
WindowIcon Icon;

void GiveWindowItsIcon(SDL_Window* window) {
  if (Icon.size <= 0) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      Icon.pixels.data(), Icon.size, Icon.size, 32, Icon.size * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);  // SDL keeps a copy
  SDL_FreeSurface(surface);
}

// The display asked for, or the first when there is no such display (with a line
// saying so; said of a remembered display that is gone, nothing).
int ChosenDisplay(const PlatformOptions& options) {
  const int displays = SDL_GetNumVideoDisplays();
  if (options.display == 0 || options.display < displays) return options.display;
  if (!options.gave("--display")) return 0;
  std::fprintf(stderr, "galvorine: there is no display %d (this desktop has %d); using display 0\n",
               options.display, displays);
  return 0;
}

// The window's first size and its place on the display: where it stood when the
// demo last ended if it fits there whole, else centred in the desktop the display
// leaves usable (without its panels), so that all of it is on screen.
SDL_Rect WindowedPlace(const PlatformOptions& options, int display) {
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {0, 0, 0, 0};
  const WindowSize size = StartingWindowSize(options, usable.w, usable.h);
  if (size.broughtWithin) {
    const int askedWidth = options.scale > 0 ? 320 * options.scale : options.windowWidth;
    const int askedHeight =
        options.scale > 0 ? size.height / size.scale * options.scale : options.windowHeight;
    std::fprintf(stderr,
                 "galvorine: a window of %dx%d is larger than the display's usable %dx%d; "
                 "it opens at %dx%d",
                 askedWidth, askedHeight, usable.w, usable.h, size.width, size.height);
    if (size.scale > 0) std::fprintf(stderr, " (--scale %d)", size.scale);
    std::fputc('\n', stderr);
  }
  if (usable.w <= 0 || usable.h <= 0) {
    return {static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
            static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)), size.width, size.height};
  }
  const SDL_Rect kept = {options.windowX, options.windowY, size.width, size.height};
  SDL_Rect onUsable;
  if (options.placed && SDL_IntersectRect(&kept, &usable, &onUsable) &&
      SDL_RectEquals(&kept, &onUsable)) {
    return kept;
  }
  return {usable.x + std::max(0, (usable.w - size.width) / 2),
          usable.y + std::max(0, (usable.h - size.height) / 2), size.width, size.height};
}

// Whether two areas of the picture share a pixel.
bool Overlaps(const PictureArea& a, const PictureArea& b) {
  return !a.Empty() && !b.Empty() && a.x < b.x + b.width && b.x < a.x + a.width &&
         a.y < b.y + b.height && b.y < a.y + a.height;
}

// The shift keys and the locks: held for another key, never a key of their own.
bool IsModifierKey(SDL_Scancode key) {
  return (key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) || key == SDL_SCANCODE_CAPSLOCK ||
         key == SDL_SCANCODE_NUMLOCKCLEAR || key == SDL_SCANCODE_SCROLLLOCK ||
         key == SDL_SCANCODE_MODE;
}

bool OnX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && SDL_strcmp(driver, "x11") == 0;
}

// Where SDL keeps a window's frame buffer in a texture of a renderer (every video
// driver but X11 here), it makes a new window when that renderer needs OpenGL and
// the window was made without it; asking for it at once keeps one window.
Uint32 FrameBufferWindowFlags() {
  if (OnX11()) return 0;
  SDL_RendererInfo info;
  if (SDL_GetNumRenderDrivers() > 0 && SDL_GetRenderDriverInfo(0, &info) == 0 &&
      info.name != nullptr && SDL_strncmp(info.name, "opengl", 6) == 0) {
    return SDL_WINDOW_OPENGL;
  }
  return 0;
}

bool IsXrgb(const SDL_PixelFormat* format) {
  return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000u &&
         format->Gmask == 0x0000FF00u && format->Bmask == 0x000000FFu;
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

bool HostWindow::Open(const PlatformOptions& options) {
  if (IsOpen()) return true;
  look_ = options.crt ? PictureLook::kCrt : PictureLook::kCrisp;
  shape_ = options.shape;
  wholePixels_ = options.pixelPerfect;
  // The host handles SIGINT and SIGTERM itself (SDL would turn them into a quit).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (!StartVideo()) return Fail("");
  // The picture is made on the processor and only its changed part sent each frame.
  // X11 takes that straight from shared memory; a renderer in between (OpenGL,
  // which is drawn on the processor too where there is no graphics card) would
  // cost many times more for nothing. Elsewhere SDL chooses.
  if (OnX11()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  notice_.clear();
  title_.clear();
  pauseWanted_ = frameStep_ = held_ = false;
  osd_ = options.osd;
  overlayNotice_.clear();
  keyHelp_ = recordingSeen_ = false;
  drawnOverlay_ = {};
  const SDL_Rect place = WindowedPlace(options, ChosenDisplay(options));
  windowed_ = place;
  auto create = [&](Uint32 extraFlags) {
    // Hidden until it has its final size, so it never flashes up as a small window.
    return SDL_CreateWindow(
        "GALVORINE", place.x, place.y, place.w, place.h,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN | extraFlags);
  };
  const Uint32 flags = FrameBufferWindowFlags();
  window_ = create(flags);
  // A display without OpenGL still takes a plain window.
  if (window_ == nullptr && flags != 0) window_ = create(0);
  if (window_ == nullptr) return Fail("");
  windowManager_ = DisplayHasWindowManager(window_);
  GiveWindowItsIcon(window_);
  SDL_SetWindowMinimumSize(window_, 320, 200);
  if (SDL_GetWindowSurface(window_) == nullptr) return Fail("no frame buffer");
  // Keys are read as positions, as the PC's keyboard sent them; no text input or IME.
  SDL_StopTextInput();
  fullScreen_ = false;
  if (!options.window) SetFullScreen(true);
  pointerMovedAt_ = SDL_GetTicks64();
  cursorShown_ = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
  UpdateCursor(false);
  SDL_ShowWindow(window_);
  needsRedraw_ = true;
  shownValid_ = false;
  closePending_ = false;
  ShowTitle();
  Show(true);
  return true;
}

void HostWindow::Close() {
  if (IsOpen()) closed_ = Placement();
  if (staging_ != nullptr) SDL_FreeSurface(staging_);
  bool wasOpen = window_ != nullptr;
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  staging_ = nullptr;
  frame_ = nullptr;
  framePixels_ = nullptr;
  frameWidth_ = frameHeight_ = 0;
  window_ = nullptr;
  if (wasOpen || SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The part of the window that can be drawn to any purpose. A window that fits in
// the desktop is drawn whole (it costs no more than a display's worth of pixels);
// one larger than the desktop (8000x8000, say) only where it lies on a display, so
// it costs no more either. Empty when none of it is on a display.
SDL_Rect HostWindow::VisibleArea(int width, int height) const {
  const SDL_Rect all = {0, 0, width, height};
  SDL_Rect desktop{0, 0, 0, 0};
  for (int k = 0; k < SDL_GetNumVideoDisplays(); ++k) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(k, &bounds) == 0) SDL_UnionRect(&desktop, &bounds, &desktop);
  }
  if (SDL_RectEmpty(&desktop) || (width <= desktop.w && height <= desktop.h)) return all;
  int x = 0;
  int y = 0;
  if (!WindowOrigin(window_, x, y)) return all;
  SDL_Rect onDesktop{0, 0, 0, 0};
  const SDL_Rect shown = {x, y, width, height};
  if (!SDL_IntersectRect(&shown, &desktop, &onDesktop)) return {0, 0, 0, 0};
  return {onDesktop.x - x, onDesktop.y - y, onDesktop.w, onDesktop.h};
}

void HostWindow::Show(bool force) {
  if (!IsOpen()) return;
  // A new picture goes to a recording as it is shown, whether or not any of the
  // window is on a display.
  const ScreenMemory& screen = ScreenPixels();
  const PaletteMemory& colors = PaletteRegisters();
  if (!shownValid_ || screen != shownPixels_ || colors != shownPalette_) {
    shownPixels_ = screen;
    shownPalette_ = colors;
    shownValid_ = true;
    RecordShownFrame(shownPixels_, shownPalette_);
    ShowTitle();  // a recording may have stopped of itself
  }
  SDL_Surface* frame = SDL_GetWindowSurface(window_);
  if (frame == nullptr) return;
  // A new frame buffer (the window was resized) holds nothing of the picture.
  const bool newFrame = frame != frame_ || frame->pixels != framePixels_ ||
                        frame->w != frameWidth_ || frame->h != frameHeight_;
  const ScreenFit fit = FitScreen(frame->w, frame->h, shape_, wholePixels_);
  const SDL_Rect visible = VisibleArea(frame->w, frame->h);
  const bool newLayout = newFrame || fit.x != fit_.x || fit.y != fit_.y ||
                         fit.width != fit_.width || fit.height != fit_.height ||
                         fit.scaleX != fit_.scaleX || fit.scaleY != fit_.scaleY;
  const bool visibleChanged = !SDL_RectEquals(&visible, &visible_);
  const bool repaint = newLayout || visibleChanged || needsRedraw_ || force;
  needsRedraw_ = false;
  if (newFrame) {
    frame_ = frame;
    framePixels_ = frame->pixels;
    frameWidth_ = frame->w;
    frameHeight_ = frame->h;
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    staging_ = nullptr;
    if (!IsXrgb(frame->format)) {
      staging_ = SDL_CreateRGBSurfaceWithFormat(0, frame->w, frame->h, 32, SDL_PIXELFORMAT_RGB888);
      if (staging_ == nullptr) return;
    }
  }
  if (newLayout) {
    fit_ = fit;
    picture_.Configure(fit.width, fit.height, look_);
  }
  visible_ = visible;
  if (SDL_RectEmpty(&visible)) return;
  // Where what lies over the picture changed, the picture is drawn whole again,
  // which takes the old away; the new is drawn over it.
  const OverlayContent overlay = Overlay();
  const bool overlayChanged = newLayout || visibleChanged || !(overlay == drawnOverlay_);
  if (overlayChanged) picture_.Invalidate();

  SDL_Surface* target = staging_ != nullptr ? staging_ : frame;
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  const int pitch = target->pitch / 4;
  auto* pixels = static_cast<std::uint32_t*>(target->pixels);
  if (newLayout || visibleChanged) {
    // The borders: black, once per layout (and for any part newly on the desktop).
    SDL_SetClipRect(target, &visible);
    const int right = fit.x + fit.width;
    const int bottom = fit.y + fit.height;
    const SDL_Rect borders[] = {{0, 0, frame->w, fit.y},
                                {0, bottom, frame->w, frame->h - bottom},
                                {0, fit.y, fit.x, fit.height},
                                {right, fit.y, frame->w - right, fit.height}};
    for (const SDL_Rect& border : borders) {
      if (border.w > 0 && border.h > 0) SDL_FillRect(target, &border, 0);
    }
    SDL_SetClipRect(target, nullptr);
  }
  const PictureArea clip = {visible.x - fit.x, visible.y - fit.y, visible.w, visible.h};
  std::uint32_t* picture = pixels + static_cast<std::ptrdiff_t>(fit.y) * pitch + fit.x;
  const PictureArea drawn = picture_.Draw(ScreenPixels(), PaletteRegisters(), picture, pitch, clip);
  // Drawn again wherever the picture was drawn over it: opaque, it is the same
  // pixels where it was not, so the area to update stays the picture's.
  if (!overlay.Empty() && (overlayChanged || Overlaps(drawn, overlayArea_))) {
    overlayArea_ = DrawOverlay(overlay, picture, pitch, fit.width, fit.height, clip);
  }
  drawnOverlay_ = overlay;
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

  SDL_Rect update = visible;
  if (!repaint) {
    if (drawn.Empty()) return;
    update = {fit.x + drawn.x, fit.y + drawn.y, drawn.width, drawn.height};
  }
  if (staging_ != nullptr) {
    SDL_Rect area = update;
    SDL_BlitSurface(staging_, &area, frame, &area);
  }
  SDL_UpdateWindowSurfaceRects(window_, &update, 1);
}

WindowPlacement HostWindow::Placement() const {
  if (!IsOpen()) return closed_;
  WindowPlacement placement;
  placement.known = true;
  placement.fullScreen = fullScreen_;
  placement.wholePixels = wholePixels_;
  placement.display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  SDL_Rect place = windowed_;
  if (!fullScreen_) {
    SDL_GetWindowPosition(window_, &place.x, &place.y);
    SDL_GetWindowSize(window_, &place.w, &place.h);
  }
  placement.x = place.x;
  placement.y = place.y;
  placement.width = place.w;
  placement.height = place.h;
  return placement;
}

void HostWindow::SetFullScreen(bool on) {
  if (on == fullScreen_) return;
  if (on) {
    // Its place out of full screen, to go back to and to be remembered.
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  }
  if (windowManager_) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  } else if (on) {
    // No one to ask: the window itself covers its display, and gets its place back later.
    SDL_Rect display;
    int index = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &display) != 0) return;
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
  } else {
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
  }
  fullScreen_ = on;
  UpdateCursor(false);
  needsRedraw_ = true;
}

void HostWindow::UpdateCursor(bool moved) {
  constexpr Uint64 kCursorRestMilliseconds = 2000;
  const Uint64 now = SDL_GetTicks64();
  if (moved) pointerMovedAt_ = now;
  const bool shown = !fullScreen_ && now - pointerMovedAt_ < kCursorRestMilliseconds;
  if (shown == cursorShown_) return;
  cursorShown_ = shown;
  SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void HostWindow::ShowTitle() {
  std::string title = "GALVORINE";
  if (RecordingRuns()) title += " - recording (Ctrl+F6: stop)";
  if (held_) title += " - paused (Pause or P: go on, .: one frame)";
  if (!notice_.empty()) title += " - " + notice_;
  if (title == title_) return;
  title_ = title;
  SDL_SetWindowTitle(window_, title.c_str());
}

void HostWindow::Notify(std::string line) {
  if (!osd_) return;
  constexpr Uint64 kOverlayMilliseconds = 2000;
  overlayNotice_ = std::move(line);
  overlayUntil_ = SDL_GetTicks64() + kOverlayMilliseconds;
  needsRedraw_ = true;
}

// A recording that started, or stopped (by the key, or of itself), is said over
// the picture; its mark stands while it runs.
void HostWindow::NoticeRecording() {
  const bool recording = RecordingRuns();
  if (recording == recordingSeen_) return;
  recordingSeen_ = recording;
  Notify(recording ? "recording (Ctrl+F6: stop)" : "recording ended");
}

OverlayContent HostWindow::Overlay() const {
  OverlayContent content;
  if (osd_) {
    content.notice = overlayNotice_;
    content.paused = held_;
    content.recording = RecordingRuns();
  }
  content.keyHelp = keyHelp_;
  return content;
}

void HostWindow::ChangeVolume(HostKeyAction action) {
  constexpr int kStep = 10;
  int level = LiveVolume();
  if (action == HostKeyAction::kToggleMute) {
    SetLiveMuted(!LiveMuted());
  } else {
    level = std::clamp(level + (action == HostKeyAction::kVolumeUp ? kStep : -kStep), 0, 100);
    SetLiveVolume(level);
    if (action == HostKeyAction::kVolumeUp) SetLiveMuted(false);
  }
  notice_ = LiveMuted() ? "muted" : "volume " + std::to_string(level) + "%";
  std::string overlay = LiveMuted() ? "muted" : VolumeNotice(level);
  if (!LiveSoundPlaying()) {
    notice_ += " (no sound)";
    overlay += " (no sound)";
  }
  Notify(std::move(overlay));
  constexpr Uint64 kNoticeMilliseconds = 2000;
  noticeUntil_ = SDL_GetTicks64() + kNoticeMilliseconds;
  ShowTitle();
}

void HostWindow::RequestClose() {
  GoOn();  // a held machine could not take the Esc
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
  if (keyHelp_) {
    // Any key closes the key help and does nothing else; a held key's repeats and
    // the shift keys alone are not a key pressed.
    if (key.repeat || IsModifierKey(key.keysym.scancode)) return;
    keyHelp_ = false;
    needsRedraw_ = true;
    return;
  }
  HostKeyAction action = HostKeyActionFor(position, modifiers);
  // ? is also taken where a layout has it on a key of its own.
  if (key.keysym.sym == SDLK_QUESTION && !modifiers.ctrl && !modifiers.alt) {
    action = HostKeyAction::kShowKeys;
  }
  switch (action) {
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
    case HostKeyAction::kTogglePause:
      if (!key.repeat) {
        pauseWanted_ = !pauseWanted_;
        frameStep_ = false;
      }
      return;
    case HostKeyAction::kStepFrame:
      // Held down, it steps at the keyboard's repeat rate.
      if (pauseWanted_) frameStep_ = true;
      return;
    case HostKeyAction::kToggleMute:
      if (!key.repeat) ChangeVolume(action);
      return;
    case HostKeyAction::kVolumeDown:
    case HostKeyAction::kVolumeUp:
      ChangeVolume(action);  // held, it goes on turning
      return;
    case HostKeyAction::kTogglePixelPerfect:
      if (!key.repeat) {
        wholePixels_ = !wholePixels_;
        needsRedraw_ = true;
      }
      return;
    case HostKeyAction::kShowKeys:
      // The demo goes on beneath: the music plays on while the keys are read.
      if (!key.repeat) {
        keyHelp_ = true;
        needsRedraw_ = true;
      }
      return;
    case HostKeyAction::kNone:
      break;
  }
  // A held key repeats at the system's typematic rate, each repeat a key of its own.
  std::string pcKey = PcKeyString(position, modifiers);
  if (pcKey.empty()) return;
  if (pcKey == "\x1b") GoOn();  // a paused demo is ended by Esc too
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
        case SDL_WINDOWEVENT_MOVED:  // more or less of it may be on the desktop now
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
    case SDL_KEYDOWN:
      HandleKey(event.key);
      break;
    case SDL_MOUSEMOTION:
      UpdateCursor(true);
      break;
    default:
      break;
  }
}

void HostWindow::AfterEvents() {
  if (!IsOpen()) return;
  UpdateCaptures();
  UpdateCursor(false);
  ShowTitle();  // a recording may have ended, or failed to start
  NoticeRecording();
  if (closePending_ && PushKey("\x1b")) closePending_ = false;
  if (!notice_.empty() && SDL_GetTicks64() >= noticeUntil_) {
    notice_.clear();
    ShowTitle();
  }
  if (!overlayNotice_.empty() && SDL_GetTicks64() >= overlayUntil_) {
    overlayNotice_.clear();
    needsRedraw_ = true;
  }
  if (needsRedraw_) Show(true);
}

}  // namespace

bool OpenHostWindow(const PlatformOptions& options) {
  return Window.Open(options);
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

void SetLiveWindowIcon(int size, std::vector<std::uint32_t> pixels) {
  if (size <= 0 || pixels.size() != static_cast<std::size_t>(size) * size) return;
  Icon = {size, std::move(pixels)};
}

bool PauseWanted() {
  return Window.PauseWanted();
}
bool TakeFrameStep() {
  return Window.TakeFrameStep();
}
void ShowHeldInTitle(bool held) {
  if (Window.IsOpen()) Window.ShowHeld(held);
}

unsigned long WindowKeyPresses() {
  return Window.KeyPresses();
}

WindowPlacement HostWindowPlacement() {
  return Window.Placement();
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

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "window_manager_internal.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The X11 display and window under an SDL window. SDL has libX11 loaded already;
// its functions are taken from there rather than linking the program against it
// for these few questions. Not usable when the window is not on X11.
class XlibWindow {
 public:
  explicit XlibWindow(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    library_ = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
  }
  ~XlibWindow() {
    if (library_ != nullptr) dlclose(library_);
  }
  XlibWindow(const XlibWindow&) = delete;
  XlibWindow& operator=(const XlibWindow&) = delete;

  bool Usable() const { return library_ != nullptr; }
  // The library's function of that name, as the type F; null if it has none.
  template <class F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(dlsym(library_, name));
  }
  Display* XDisplay() const { return display_; }
  Window XWindow() const { return window_; }

 private:
  void* library_ = nullptr;
  Display* display_ = nullptr;
  Window window_ = 0;
};

}  // namespace
#endif

bool DisplayHasWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  const XlibWindow x11(window);
  if (!x11.Usable()) return true;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                    unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  auto internAtom = x11.Function<InternAtom>("XInternAtom");
  auto getProperty = x11.Function<GetWindowProperty>("XGetWindowProperty");
  auto release = x11.Function<Free>("XFree");
  if (internAtom == nullptr || getProperty == nullptr || release == nullptr) return true;
  Display* display = x11.XDisplay();
  // A window manager of our time announces itself on the root window.
  Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool present = true;
  if (getProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                  &format, &count, &after, &data) == Success) {
    present = count == 1;
    if (data != nullptr) release(data);
  }
  return present;
#else
  (void)window;
  return true;
#endif
}

bool WindowOrigin(SDL_Window* window, int& x, int& y) {
  SDL_GetWindowPosition(window, &x, &y);
#if defined(SDL_VIDEO_DRIVER_X11)
  const XlibWindow x11(window);
  if (!x11.Usable()) return true;
  using TranslateCoordinates = Bool (*)(Display*, Window, Window, int, int, int*, int*, Window*);
  auto translate = x11.Function<TranslateCoordinates>("XTranslateCoordinates");
  if (translate == nullptr) return false;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  if (translate(x11.XDisplay(), x11.XWindow(), DefaultRootWindow(x11.XDisplay()), 0, 0, &rootX,
                &rootY, &child) == 0) {
    return false;
  }
  x = rootX;
  y = rootY;
  return true;
#else
  return true;
#endif
}

void LetTheX11ScreenSaverStart(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  const XlibWindow x11(window);
  if (!x11.Usable()) return;
  // Loaded only where SDL uses it, and then already there.
  void* library = dlopen("libXss.so.1", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return;
  using Suspend = void (*)(Display*, Bool);
  using Flush = int (*)(Display*);
  auto suspend = reinterpret_cast<Suspend>(dlsym(library, "XScreenSaverSuspend"));
  auto flush = x11.Function<Flush>("XFlush");
  if (suspend != nullptr && flush != nullptr) {
    suspend(x11.XDisplay(), False);
    flush(x11.XDisplay());
  }
  dlclose(library);
#else
  (void)window;
#endif
}

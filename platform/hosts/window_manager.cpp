/*
 * Answers two questions about an SDL window on X11: whether a window manager runs, and where the
 * window's top left corner lies on the root window. Both take the display from SDL and the Xlib
 * functions from the library already loaded, and keep no state between calls. Off X11, or when
 * that library is not loaded, both return true, and the position stays the one SDL reports.
 */
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "window_manager_internal.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

bool DisplayHasWindowManager(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL reads this version to learn which layout of info the caller was compiled with, so it is
  // set before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  // SDL has libX11 loaded already; its functions are taken from there rather than
  // linking the program against it for this one question.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return true;
  using InternAtom = Atom (*)(Display*, const char*, Bool);
  using GetWindowProperty = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                    unsigned long*, unsigned long*, unsigned char**);
  using Free = int (*)(void*);
  auto internAtom = reinterpret_cast<InternAtom>(dlsym(xlib, "XInternAtom"));
  auto getProperty = reinterpret_cast<GetWindowProperty>(dlsym(xlib, "XGetWindowProperty"));
  auto release = reinterpret_cast<Free>(dlsym(xlib, "XFree"));
  bool present = true;
  if (internAtom != nullptr && getProperty != nullptr && release != nullptr) {
    Display* display = info.info.x11.display;
    // A window manager of our time announces itself on the root window.
    Atom check = internAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (getProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                    &format, &count, &after, &data) == Success) {
      // A missing property still returns Success, but with count 0, so present turns false; one
      // window id gives count 1. A failed request leaves present true.
      present = count == 1;
      if (data != nullptr) release(data);
    }
  }
  // Gives back only the reference that dlopen added; SDL's own keeps the library loaded.
  dlclose(xlib);
  return present;
#else
  (void)window;
  return true;
#endif
}

bool WindowOrigin(SDL_Window* window, int& x, int& y) {
  SDL_GetWindowPosition(window, &x, &y);
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return true;
  using TranslateCoordinates = Bool (*)(Display*, Window, Window, int, int, int*, int*, Window*);
  auto translate = reinterpret_cast<TranslateCoordinates>(dlsym(xlib, "XTranslateCoordinates"));
  bool known = false;
  if (translate != nullptr) {
    Display* display = info.info.x11.display;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    known = translate(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &rootX,
                      &rootY, &child) != 0;
    // Without a translation x and y keep SDL's position, and the result is false.
    if (known) {
      x = rootX;
      y = rootY;
    }
  }
  dlclose(xlib);
  return known;
#else
  return true;
#endif
}

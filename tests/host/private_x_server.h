// A private virtual X display (Xvfb) for tests of the live window, and the X calls
// that look at it as a window manager or a screen grabber would.
#pragma once
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The Xvfb program on the PATH, or "" when it is not installed.
inline std::string FindXvfb() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(start, end - start) + "/Xvfb";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

class PrivateXServer {
 public:
  // Starts Xvfb with one screen of width x height at `depth` bits (24: 32-bit XRGB
  // pixels, as on most desktops; 16: RGB565) on a display number it chooses itself
  // (so tests running side by side never meet), and waits until it takes
  // connections. Running() tells whether that worked.
  PrivateXServer(int width, int height, int depth = 24) {
    const std::string xvfb = FindXvfb();
    if (xvfb.empty()) return;
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // Gone with the test, even one that crashes; and holding none of its output pipes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const std::string fd = std::to_string(ready[1]);
      const std::string screen =
          std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
      std::freopen("/dev/null", "r", stdin);
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    char number[16] = {};
    std::size_t got = 0;
    while (got + 1 < sizeof number) {
      const ssize_t n = read(ready[0], number + got, sizeof number - 1 - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (std::memchr(number, '\n', got) != nullptr) break;
    }
    close(ready[0]);
    if (got == 0) return;
    name_ = ":" + std::string(number, std::strcspn(number, "\n"));
    display_ = XOpenDisplay(name_.c_str());
    // A request that fails (a window that went away) is the test's to judge, not a
    // reason for Xlib to end the process.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~PrivateXServer() {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool Running() const { return display_ != nullptr; }
  const std::string& Name() const { return name_; }  // for DISPLAY
  Display* X() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// The top-level window titled `title`, or 0.
inline Window FindWindow(Display* display, const char* title) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
    return 0;
  for (unsigned int k = 0; k < count && found == 0; ++k) {
    char* name = nullptr;
    if (XFetchName(display, children[k], &name) != 0 && name != nullptr) {
      if (std::strcmp(name, title) == 0) found = children[k];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Waits up to `seconds` for the window titled `title` to be shown, calling `pump`
// meanwhile (a program in this process must handle its own events).
template <typename Pump>
inline Window WaitForWindow(Display* display, const char* title, double seconds, Pump pump) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    pump();
    const Window window = FindWindow(display, title);
    XWindowAttributes attributes;
    if (window != 0 && XGetWindowAttributes(display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable)
      return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

// What a window manager's close button does: asks the window to close itself.
inline void SendDeleteWindow(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool Black() const { return r == 0 && g == 0 && b == 0; }
  bool operator==(const Rgb&) const = default;
};

inline std::string Text(Rgb c) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// A window's pixels as the X server holds them, each channel in the display's own
// bits (5, 6 and 5 of them at depth 16).
struct Grab {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb bits = {8, 8, 8};
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // A color of 8 bits a channel as this display holds it: its top bits, as a
  // conversion from 32-bit XRGB keeps them.
  Rgb Held(Rgb c) const { return {c.r >> (8 - bits.r), c.g >> (8 - bits.g), c.b >> (8 - bits.b)}; }
  bool operator==(const Grab&) const = default;
};

// One channel of a pixel, by the visual's mask for it.
inline int Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  while ((mask & 1) == 0) {
    mask >>= 1;
    pixel >>= 1;
  }
  return static_cast<int>(pixel & mask);
}

inline Grab GrabWindow(Display* display, Window window) {
  Grab grab;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return grab;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) return grab;
  grab.width = attributes.width;
  grab.height = attributes.height;
  grab.bits = {std::popcount(image->red_mask), std::popcount(image->green_mask),
               std::popcount(image->blue_mask)};
  grab.pixels.resize(static_cast<std::size_t>(grab.width) * grab.height);
  for (int y = 0; y < grab.height; ++y) {
    for (int x = 0; x < grab.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      grab.pixels[static_cast<std::size_t>(y) * grab.width + x] = {
          Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
          Channel(pixel, image->blue_mask)};
    }
  }
  XDestroyImage(image);
  return grab;
}

// The window's title, as a window manager reads it.
inline std::string Title(Display* display, Window window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

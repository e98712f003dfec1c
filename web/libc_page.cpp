// Two calls of the C library that the platform makes and that a page must answer
// its own way.
//
// Sleeping: without threads, Emscripten's C library sleeps by spinning until the
// time has passed, and the page cannot even draw meanwhile. The program's only
// sleep of this kind is the fatal report's pause before "Hit any key"; here it gives
// the browser its turn instead (the call stack is unwound by Asyncify and rewound
// afterwards), as every sleep of the browser host does.
//
// Discarding typed-ahead input: the page's terminal has none to discard (keys go
// straight to the BIOS key buffer), while Emscripten's terminal would stop the
// program on the request.
#include <emscripten/emscripten.h>
#include <termios.h>

#include <cerrno>
#include <ctime>

extern "C" int nanosleep(const timespec* request, timespec* remaining) {
  if (request == nullptr || request->tv_sec < 0 || request->tv_nsec < 0 ||
      request->tv_nsec > 999999999L) {
    errno = EINVAL;
    return -1;
  }
  emscripten_sleep(static_cast<unsigned>(request->tv_sec * 1000 + request->tv_nsec / 1000000));
  if (remaining != nullptr) *remaining = timespec{};
  return 0;
}

extern "C" int tcflush(int, int) {
  return 0;
}

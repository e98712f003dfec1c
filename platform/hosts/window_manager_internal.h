// Whether a window manager runs on the display. Full screen on X11 is a request to
// the window manager; on a bare X server (an X session started without one, a
// kiosk, a virtual frame buffer) nobody grants it, so the host covers the display
// with the window itself.
#pragma once

struct SDL_Window;

// True unless the window is on an X11 display that has no window manager.
bool DisplayHasWindowManager(SDL_Window* window);

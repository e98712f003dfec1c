// Whether a window manager runs on the display. Full screen on X11 is a request to
// the window manager; on a bare X server (an X session started without one, a
// kiosk, a virtual frame buffer) nobody grants it, so the host covers the display
// with the window itself.
#pragma once

struct SDL_Window;

// True unless the window is on an X11 display that has no window manager.
bool DisplayHasWindowManager(SDL_Window* window);

// Where the window's top left is on the desktop. X11 is asked itself: SDL misses a
// move made by someone else to where its last known place would have been zero.
// SDL's own idea where nothing else can be asked. False only when X11 was asked
// and could not tell.
bool WindowOrigin(SDL_Window* window, int& x, int& y);

// Lifts the hold on the X server's own screensaver that SDL puts on it when no
// desktop takes the request over D-Bus: SDL_EnableScreenSaver (SDL 2.26) lifts only
// a hold it made through D-Bus and leaves that one for ever. Nothing elsewhere.
void LetTheX11ScreenSaverStart(SDL_Window* window);

// The SDL window that shows the screen memory: 4:3, crisp, centred on black, with
// the keyboard feeding the PC's key buffer.
//
// Behaviour a user meets:
//   - F11 or Alt+Enter toggles between desktop full screen and a window; the mouse
//     cursor is hidden in full screen, and in a window once the mouse has rested 2 s.
//   - A window manager's close button, Alt+F4 and the end of the session count as
//     Esc: the demo ends through its banner. If the key buffer is full, the Esc is
//     pressed again at every event check until the buffer takes it.
//   - Losing the focus changes nothing: the demo and its music go on (the PC had no
//     notion of focus), keys simply stop arriving; full screen is not minimised.
//   - Exposed or resized, the window is redrawn at once, not at the next frame.
//   - F10 switches between the fitted picture and whole pixels only.
//   - Pause (or P) pauses: the machine is held at the next frame (live.cpp) and
//     the title says so; "." then lets exactly one more frame run. Esc or closing
//     the window while paused goes on, so that the demo can end. The screensaver
//     is held off while the demo runs, and may start while it is paused.
//   - M, - and = set the live sound's level, shown in the title for a moment.
#pragma once

#include "hosts/options.h"

// Opens the window, full screen on the desktop or windowed, at the size and in the
// look the options ask for. False with the reason on standard error
// ("galvorine: cannot open the display: ...").
bool OpenHostWindow(const PlatformOptions& options);
bool HostWindowIsOpen();
// Closes the window and the video side of SDL (the terminal takes over).
void CloseHostWindow();
// Draws the screen memory if it changed since it was last drawn, or if the window
// needs redrawing.
void ShowScreenInWindow();
// The viewer's pause: whether the machine is to be held at the next frame; and,
// once (then it is spent), whether one frame more was asked for while held.
bool PauseWanted();
bool TakeFrameStep();
// The title says whether the machine is held; while it is, the screensaver may start.
void ShowHeldInTitle(bool held);
// How the window stands, or stood when it last closed, for the window's memory: its
// place and size out of full screen (on the desktop), full screen or not, the display
// it is on, whole pixels or not. Not known until a window has opened.
struct WindowPlacement {
  bool known = false;
  bool fullScreen = false;
  int display = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool wholePixels = false;
};
WindowPlacement HostWindowPlacement();
// Handles every pending window and key event.
void HandleWindowEvents();
// Sleeps until an event arrives or milliseconds have passed, then handles events.
void WaitForWindowEvents(int milliseconds);
// Keys pressed in the window so far (a close counts as one): the fatal error report
// waits for this to change.
unsigned long WindowKeyPresses();
// Throws away key events not yet handled.
void DiscardWindowKeys();
// Shuts SDL down entirely (after the sound has stopped).
void QuitSdl();

// What stands around the emulated PC: the SDL window, the terminal, the offline
// render. The machine side (display, clock, keyboard) calls these; without a window
// (tests, offline renders) each does what a headless host would.
#pragma once

// Opens the window (full screen unless --window); false with no display, after
// writing the window system's reason to standard error.
bool HostOpenWindow();
bool HostHasWindow();
void HostCloseWindow();

// Shows the screen memory now (window), and handles window and key events.
void HostPresent();
void HostPumpEvents();

// A frame is ready at the start of the row player's wait: presented in a window,
// written as a PNG in an offline render, counted (an offline render ends after its
// last frame and may press Esc in a chosen frame).
void HostFrameReady();

// Live run: sleeps until the machine timeline reaches t, presenting the screen and
// pumping events meanwhile; never spins a processor.
void HostSleepUntil(double machineTime);

// For the fatal error report: waits for one key in the window or the terminal.
void HostWaitForAnyKey();

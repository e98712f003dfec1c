// What stands around the emulated PC: the SDL window, the terminal, the offline
// render. The machine side (display, clock, keyboard) calls these; without a window
// (tests, offline renders) each does what a headless host would.
#pragma once

// How this run is hosted. The program chooses once at start; tests stay headless.
//   headless: no window, frames go nowhere (tests)
//   live:     the SDL window and its keyboard, real time
//   offline:  no window; frames are counted, written as PNGs, and end the run
enum class HostMode { kHeadless, kLive, kOffline };
void StartHost(HostMode mode);
// Back to the state at program start (tests).
void ResetHost();

// Opens the window (full screen unless --window); false with no display, after
// writing the window system's reason to standard error. Headless and offline runs
// have no window and return true.
bool HostOpenWindow();
void HostCloseWindow();

// Shows the screen memory now (window), and handles window and key events. Both
// also end the program in order when SIGINT or SIGTERM has arrived.
void HostPresent();
void HostPumpEvents();

// A frame is ready at the start of the row player's wait: presented in a window,
// written as a PNG in an offline render, counted (an offline render ends after its
// last frame and may press Esc in a chosen frame).
void HostFrameReady();

// Live run: sleeps until the machine timeline reaches t, presenting the screen and
// pumping events meanwhile; never spins a processor.
void HostSleepUntil(double machineTime);

// For the fatal error report: discards keys already typed, then waits for one key
// in the window or on the terminal, whichever comes first.
void HostWaitForAnyKey();

// The end of the program: closes the window, shuts SDL down and gives the terminal
// back as it was found. Called by ExitProgram after the sound has stopped.
void ShutdownHost();

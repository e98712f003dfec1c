// What the emulated PC asks of whatever hosts it: a window with a keyboard, an
// offline render, or nothing at all. The PC calls a host only through this table,
// which the program fills once, when it chooses its host. Each row sets the
// operations it needs; the others keep the defaults below, which are what a
// machine with nothing plugged in does (the tests run on them).
#pragma once

namespace unplugged {
// The graphics mode works; nobody sees it.
bool OpenDisplay();
void DoNothing();
// The thread sleeps until the machine timeline reaches the time.
void SleepUntil(double machineTime);
// Nothing was left to finish.
bool ShutDown();
}  // namespace unplugged

struct HostOperations {
  // SetGraphicsMode: shows the screen (opens the window). False when there is no
  // display, after the host has said why on standard error.
  bool (*openDisplay)() = unplugged::OpenDisplay;
  // SetTextMode and the end of the fatal report: the window goes, the terminal the
  // program was started from takes over.
  void (*closeDisplay)() = unplugged::DoNothing;
  // The screen memory as it stands, shown now (the fatal report on the screen).
  void (*showScreen)() = unplugged::DoNothing;
  // A frame is complete: the row player's wait begins. Shown in a window, or
  // written and counted by an offline render.
  void (*presentFrame)() = unplugged::DoNothing;
  // Right after presentFrame: while the viewer has paused the machine, the host
  // holds it here, between two frames, with the timeline standing still; it
  // returns when the viewer goes on (or asks for one frame more).
  void (*holdFrame)() = unplugged::DoNothing;
  // Window and key events, now (keys reach the key buffer).
  void (*pumpEvents)() = unplugged::DoNothing;
  // On a real timeline only: returns once the machine timeline has reached the time
  // (or a little before; the caller asks again), without spinning a processor.
  void (*sleepUntil)(double machineTime) = unplugged::SleepUntil;
  // The fatal report's wait: keys typed before are thrown away, then one key.
  void (*waitForKey)() = unplugged::DoNothing;
  // The end of the program: every output finished and closed, the terminal as it
  // was found. False when an output could not be written completely.
  bool (*shutDown)() = unplugged::ShutDown;
};

// Chooses the host; HostOperations{} is the machine with nothing plugged in.
void UseHost(const HostOperations& host);
// The host in use.
const HostOperations& Host();

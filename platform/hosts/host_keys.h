// The PC keyboard as its BIOS reported keys: a key position and the state of the
// shift keys become the string ReadKey returns. Positions are USB HID usage codes
// (the numbering SDL's scancodes use), read with a US layout as the PC's BIOS did.
#pragma once
#include <span>
#include <string>

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool capsLock = false;
  bool numLock = false;
};

// "\x1b" for Esc, one character for keys with an ASCII code, "\0" + scan code for
// the others; "" for keys the BIOS put nothing in its buffer for (shift keys, locks,
// a keypad 5 without Num Lock, unknown keys).
std::string PcKeyString(int hidUsage, KeyModifiers modifiers);

// Keys the host keeps for itself and never passes to the demo.
enum class HostKeyAction {
  kNone,
  kToggleFullScreen,
  kCloseWindow,
  kTogglePause,
  kStepFrame,
  kToggleMute,
  kVolumeDown,
  kVolumeUp,
  kTogglePixelPerfect,
  kScreenshot,
  kToggleRecording,
  kShowKeys,
};
// F11 and Alt+Enter toggle full screen; Alt+F4 closes the window, as a window
// manager would (which then never lets the key reach us). F12 and PrintScreen save
// the screen, and so does Ctrl+F5; Ctrl+F6 and Ctrl+Alt+F5 start and stop a
// recording: the keys of DOSBox (Ctrl+F5 for screenshots, Ctrl+Alt+F5 for video),
// with Ctrl+F6 beside them for desktops where Ctrl+Alt+F5 switches to a text
// console and never reaches a window. F1 and ? show the keys over the picture; ? is
// Shift and the key right of the full stop, read where the PC read it, on a US
// layout. The others are listed in HostKeysHelp.
// Letter and punctuation keys are the host's only without Ctrl and Alt; with
// either they stay the PC's keys.
HostKeyAction HostKeyActionFor(int hidUsage, KeyModifiers modifiers);

// The keys of the live window and what they do, for --help and the README.
struct KeyHelp {
  const char* keys;
  const char* effect;
};
std::span<const KeyHelp> DemoKeysHelp();
std::span<const KeyHelp> HostKeysHelp();

// Keys of the window read as the PC's BIOS gave them.
#include <gtest/gtest.h>

#include <string>

#include "hosts/host_keys.h"

namespace {

// USB HID usage codes (SDL's scancodes) of the keys below.
enum Hid {
  // Letters run in alphabetical order from 0x04, so Z is 0x04 + 25 = 0x1D.
  kA = 0x04,
  kC = 0x06,
  kM = 0x10,
  kQ = 0x14,
  kZ = 0x1D,
  k1 = 0x1E,
  k2 = 0x1F,
  k6 = 0x23,
  // The digit row counts 1 to 9 and then 0, so 0 comes after 9: 0x1E + 9 = 0x27, not one below k1.
  k0 = 0x27,
  kEnter = 0x28,
  kEsc = 0x29,
  kBackspace = 0x2A,
  kTab = 0x2B,
  kSpace = 0x2C,
  kMinus = 0x2D,
  kEquals = 0x2E,
  kLeftBracket = 0x2F,
  kSemicolon = 0x33,
  kGrave = 0x35,
  kSlash = 0x38,
  kCapsLock = 0x39,
  // F1 to F12 are consecutive here, F12 being 0x3A + 11 = 0x45. The BIOS scan codes expected below
  // do jump, from 0x44 for F10 to 0x85 for F11.
  kF1 = 0x3A,
  kF4 = 0x3D,
  kF5 = 0x3E,
  kF6 = 0x3F,
  kF10 = 0x43,
  kF11 = 0x44,
  kF12 = 0x45,
  kPrintScreen = 0x46,
  kInsert = 0x49,
  kHome = 0x4A,
  kPageUp = 0x4B,
  kDelete = 0x4C,
  kEnd = 0x4D,
  kPageDown = 0x4E,
  kRight = 0x4F,
  kLeft = 0x50,
  kDown = 0x51,
  kUp = 0x52,
  kNumLock = 0x53,
  // Keypad keys have codes of their own even where they type the same character. Both slashes give
  // "/", but only kSlash with Shift asks for the key help.
  kKeypadSlash = 0x54,
  kKeypadMinus = 0x56,
  kKeypadPlus = 0x57,
  kKeypadEnter = 0x58,
  // The keypad also counts from 1, so 5 is 0x59 + 4 = 0x5D and 8 is 0x59 + 7 = 0x60.
  kKeypad1 = 0x59,
  kKeypad5 = 0x5D,
  kKeypad8 = 0x60,
  kKeypadPoint = 0x63,
  kIsoBackslash = 0x64,
  kLeftShift = 0xE1,
  kLeftCtrl = 0xE0,
  kLeftAlt = 0xE2,
};

constexpr KeyModifiers kNone{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
constexpr KeyModifiers kCaps{.capsLock = true};
// Designated initialisers must keep the order in which the struct declares its members; shift
// after capsLock would not compile.
constexpr KeyModifiers kShiftCaps{.shift = true, .capsLock = true};
constexpr KeyModifiers kNum{.numLock = true};
constexpr KeyModifiers kShiftNum{.shift = true, .numLock = true};
constexpr KeyModifiers kCtrlAlt{.ctrl = true, .alt = true};

// The two-byte form of a key without a character: a zero byte, then the scan code. Up, for
// example, is 00 48.
std::string Extended(int scanCode) {
  // The braces build the string from a list of characters, so the leading zero counts and the
  // length is 2; made from a C string it would end at that zero and be empty. The cast is needed
  // because a list refuses to narrow an int to char.
  return std::string{'\0', static_cast<char>(scanCode)};
}

TEST(Keys, BiosStrings) {
  struct Case {
    // A plain int rather than Hid, so that the table can also hold codes that are no key, -1 and
    // 0x200.
    int hid;
    KeyModifiers modifiers;
    // Compared by length as well as content, so a lone scan code without its zero byte would fail.
    // An empty string means that the key gives the program nothing.
    std::string expected;
  };
  // Ctrl with a letter gives its place in the alphabet: Z is the 26th, hence 0x1a. Shift reverses
  // Num Lock both ways: keypad 8 with both is the Up arrow, while keypad 1 with Shift alone is
  // "1".
  const Case cases[] = {
      {kEsc, kNone, "\x1b"},
      {kEsc, kShift, "\x1b"},
      {kEsc, kAlt, "\x1b"},  // Esc always leaves the demo
      {kA, kNone, "a"},
      {kZ, kShift, "Z"},
      {kQ, kCaps, "Q"},
      {kQ, kShiftCaps, "q"},  // Shift undoes Caps Lock for letters
      {kA, kCtrl, "\x01"},
      {kZ, kCtrl, "\x1a"},
      {kC, kAlt, Extended(0x2E)},
      {kA, kCtrlAlt, Extended(0x1E)},  // Alt counts before Ctrl
      {k1, kNone, "1"},
      {k1, kShift, "!"},
      {k2, kShift, "@"},
      {k6, kShift, "^"},
      {k0, kShift, ")"},
      {k1, kCaps, "1"},  // Caps Lock leaves digits alone
      {k2, kCtrl, Extended(0x03)},
      {k1, kAlt, Extended(0x78)},
      {kMinus, kShift, "_"},
      {kLeftBracket, kNone, "["},
      {kSemicolon, kShift, ":"},
      {kGrave, kShift, "~"},
      {kSlash, kShift, "?"},
      {kSpace, kNone, " "},
      {kEnter, kNone, "\r"},
      {kEnter, kCtrl, "\n"},
      {kBackspace, kNone, "\b"},
      {kTab, kNone, "\t"},
      {kTab, kShift, Extended(0x0F)},
      {kF1, kNone, Extended(0x3B)},
      {kF10, kNone, Extended(0x44)},
      {kF1, kShift, Extended(0x54)},
      {kF1, kCtrl, Extended(0x5E)},
      {kF1, kAlt, Extended(0x68)},
      {kF11, kNone, Extended(0x85)},
      {kF12, kNone, Extended(0x86)},
      {kUp, kNone, Extended(0x48)},
      {kDown, kNone, Extended(0x50)},
      {kLeft, kNone, Extended(0x4B)},
      {kRight, kNone, Extended(0x4D)},
      {kLeft, kCtrl, Extended(0x73)},
      {kHome, kNone, Extended(0x47)},
      {kEnd, kNone, Extended(0x4F)},
      {kPageUp, kNone, Extended(0x49)},
      {kPageDown, kNone, Extended(0x51)},
      {kInsert, kNone, Extended(0x52)},
      {kDelete, kNone, Extended(0x53)},
      {kKeypad8, kNone, Extended(0x48)},
      {kKeypad8, kNum, "8"},
      {kKeypad8, kShiftNum, Extended(0x48)},  // Shift undoes Num Lock
      {kKeypad1, kShift, "1"},
      {kKeypadPoint, kNum, "."},
      {kKeypad5, kNone, ""},
      {kKeypadSlash, kNone, "/"},
      {kKeypadEnter, kNone, "\r"},
      {kIsoBackslash, kShift, "|"},  // the table's last key
      // Keys that put nothing in the buffer.
      {kLeftShift, kShift, ""},
      {kLeftCtrl, kCtrl, ""},
      {kLeftAlt, kAlt, ""},
      {kCapsLock, kNone, ""},
      {kNumLock, kNone, ""},
      {kPrintScreen, kNone, ""},
      {-1, kNone, ""},
      {0x200, kNone, ""},
  };
  for (const Case& c : cases) {
    // EXPECT lets the loop go on, so one run reports every wrong row. The usage is printed in
    // decimal (F1 as 58), and the modifiers are not, so rows sharing a key are told apart by their
    // expected values.
    EXPECT_EQ(PcKeyString(c.hid, c.modifiers), c.expected) << "HID usage " << c.hid;
  }
}

// The host's choice is tested apart from the BIOS string, and a key may have both: F11 toggles
// full screen here and still gives 00 85 above.
TEST(Keys, HostKeepsItsOwnKeys) {
  struct Case {
    int hid;
    KeyModifiers modifiers;
    // kNone says that the host makes no use of the key with these modifiers.
    HostKeyAction expected;
  };
  // Modifiers can change the action, not just allow it: F5 does nothing alone, takes a screenshot
  // with Ctrl and toggles recording with Ctrl and Alt, as Ctrl+F6 does.
  const Case cases[] = {
      {kF11, kNone, HostKeyAction::kToggleFullScreen},
      {kF11, kShift, HostKeyAction::kToggleFullScreen},
      {kEnter, kAlt, HostKeyAction::kToggleFullScreen},
      {kKeypadEnter, kAlt, HostKeyAction::kToggleFullScreen},
      {kF4, kAlt, HostKeyAction::kCloseWindow},
      {kF10, kNone, HostKeyAction::kTogglePixelPerfect},
      {kF10, kShift, HostKeyAction::kTogglePixelPerfect},
      {kM, kNone, HostKeyAction::kToggleMute},
      {kM, kShift, HostKeyAction::kToggleMute},
      {kM, kCtrl, HostKeyAction::kNone},  // Ctrl+M stays the PC's key (Enter's code)
      {kM, kAlt, HostKeyAction::kNone},
      {kMinus, kNone, HostKeyAction::kVolumeDown},
      {kEquals, kNone, HostKeyAction::kVolumeUp},
      {kKeypadMinus, kNone, HostKeyAction::kVolumeDown},
      {kKeypadPlus, kCtrl, HostKeyAction::kVolumeUp},
      {kA, kNone, HostKeyAction::kNone},
      {kEnter, kNone, HostKeyAction::kNone},
      {kF4, kNone, HostKeyAction::kNone},
      {kF12, kNone, HostKeyAction::kScreenshot},
      {kF12, kShift, HostKeyAction::kScreenshot},
      {kPrintScreen, kNone, HostKeyAction::kScreenshot},
      {kF5, kCtrl, HostKeyAction::kScreenshot},
      {kF6, kCtrl, HostKeyAction::kToggleRecording},
      {kF5, kCtrlAlt, HostKeyAction::kToggleRecording},
      {kF5, kNone, HostKeyAction::kNone},
      {kF6, kNone, HostKeyAction::kNone},
      {kF6, kAlt, HostKeyAction::kNone},
      {kEsc, kNone, HostKeyAction::kNone},
      // The key help: F1 with anything, ? (Shift and /) as a letter key of the host.
      {kF1, kNone, HostKeyAction::kShowKeys},
      {kF1, kShift, HostKeyAction::kShowKeys},
      {kSlash, kShift, HostKeyAction::kShowKeys},
      {kSlash, kNone, HostKeyAction::kNone},
      {kSlash, kCtrl, HostKeyAction::kNone},
      {kKeypadSlash, kShift, HostKeyAction::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostKeyActionFor(c.hid, c.modifiers), c.expected) << "HID usage " << c.hid;
  }
}

}  // namespace

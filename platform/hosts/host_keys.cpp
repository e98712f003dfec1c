// The BIOS keyboard table: for each key position, the word (scan code << 8 | ASCII)
// that the BIOS stored for it alone, with Shift, with Ctrl and with Alt. A word with
// ASCII 0 is an extended key, read as "\0" + scan code; a word of 0 stores nothing.
#include "hosts/host_keys.h"

#include <array>
#include <cstdint>

namespace {

// USB HID usage codes of the keys that need naming below.
constexpr int kHidA = 0x04;
constexpr int kHidM = 0x10;
constexpr int kHidP = 0x13;
constexpr int kHidZ = 0x1D;
constexpr int kHidEnter = 0x28;
constexpr int kHidMinus = 0x2D;
constexpr int kHidEquals = 0x2E;
constexpr int kHidPeriod = 0x37;
constexpr int kHidSlash = 0x38;
constexpr int kHidF1 = 0x3A;
constexpr int kHidF4 = 0x3D;
constexpr int kHidF5 = 0x3E;
constexpr int kHidF6 = 0x3F;
constexpr int kHidF10 = 0x43;
constexpr int kHidF11 = 0x44;
constexpr int kHidF12 = 0x45;
constexpr int kHidPrintScreen = 0x46;
constexpr int kHidPause = 0x48;
constexpr int kHidKeypadMinus = 0x56;
constexpr int kHidKeypadPlus = 0x57;
constexpr int kHidKeypadEnter = 0x58;
constexpr int kLastHidUsage = 0x64;

// Which lock key turns the shifted column on, as the BIOS did it: Caps Lock only
// for letters, Num Lock only for the keypad's digits.
enum class LockKind : std::uint8_t { kNone, kLetter, kKeypad };

struct BiosKey {
  int hid;
  std::uint16_t normal, shift, ctrl, alt;
  LockKind lock = LockKind::kNone;
};

constexpr std::array<std::uint8_t, 26> kLetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Every key but the letters, in HID order.
constexpr BiosKey kBiosKeys[] = {
    // Digit row: 1 to 9, 0.
    {0x1E, 0x0231, 0x0221, 0x0000, 0x7800},
    {0x1F, 0x0332, 0x0340, 0x0300, 0x7900},
    {0x20, 0x0433, 0x0423, 0x0000, 0x7A00},
    {0x21, 0x0534, 0x0524, 0x0000, 0x7B00},
    {0x22, 0x0635, 0x0625, 0x0000, 0x7C00},
    {0x23, 0x0736, 0x075E, 0x071E, 0x7D00},
    {0x24, 0x0837, 0x0826, 0x0000, 0x7E00},
    {0x25, 0x0938, 0x092A, 0x0000, 0x7F00},
    {0x26, 0x0A39, 0x0A28, 0x0000, 0x8000},
    {0x27, 0x0B30, 0x0B29, 0x0000, 0x8100},
    {0x28, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    {0x29, 0x011B, 0x011B, 0x011B, 0x011B},  // Esc: always Esc, so it always ends the demo
    {0x2A, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // Backspace
    {0x2B, 0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x2C, 0x3920, 0x3920, 0x3920, 0x3920},  // Space
    {0x2D, 0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // - _
    {0x2E, 0x0D3D, 0x0D2B, 0x0000, 0x8300},  // = +
    {0x2F, 0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // [ {
    {0x30, 0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // ] }
    {0x31, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // \ |
    {0x32, 0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // the ISO key beside Enter: the same position
    {0x33, 0x273B, 0x273A, 0x0000, 0x2700},  // ; :
    {0x34, 0x2827, 0x2822, 0x0000, 0x2800},  // ' "
    {0x35, 0x2960, 0x297E, 0x0000, 0x2900},  // ` ~
    {0x36, 0x332C, 0x333C, 0x0000, 0x3300},  // , <
    {0x37, 0x342E, 0x343E, 0x0000, 0x3400},  // . >
    {0x38, 0x352F, 0x353F, 0x0000, 0x3500},  // / ?
    // F1 to F10, then F11 and F12 of the enhanced keyboard.
    {0x3A, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {0x3B, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3C, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {0x3D, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3E, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {0x3F, 0x4000, 0x5900, 0x6300, 0x6D00},
    {0x40, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {0x41, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x42, 0x4300, 0x5C00, 0x6600, 0x7000},
    {0x43, 0x4400, 0x5D00, 0x6700, 0x7100},
    {0x44, 0x8500, 0x8700, 0x8900, 0x8B00},
    {0x45, 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The grey block: Insert, Home, Page Up, Delete, End, Page Down, the arrows.
    {0x49, 0x5200, 0x5200, 0x9200, 0xA200},
    {0x4A, 0x4700, 0x4700, 0x7700, 0x9700},
    {0x4B, 0x4900, 0x4900, 0x8400, 0x9900},
    {0x4C, 0x5300, 0x5300, 0x9300, 0xA300},
    {0x4D, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {0x4E, 0x5100, 0x5100, 0x7600, 0xA100},
    {0x4F, 0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x50, 0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x51, 0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x52, 0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    // The keypad: / * - + Enter, then 1 to 9, 0 and the point. Its digit keys move
    // the cursor unless Num Lock (or Shift) turns them into digits.
    {0x54, 0x352F, 0x352F, 0x9500, 0xA400},
    {0x55, 0x372A, 0x372A, 0x9600, 0x3700},
    {0x56, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {0x57, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {0x58, 0x1C0D, 0x1C0D, 0x1C0A, 0xA600},
    {0x59, 0x4F00, 0x4F31, 0x7500, 0x0000, LockKind::kKeypad},
    {0x5A, 0x5000, 0x5032, 0x9100, 0x0000, LockKind::kKeypad},
    {0x5B, 0x5100, 0x5133, 0x7600, 0x0000, LockKind::kKeypad},
    {0x5C, 0x4B00, 0x4B34, 0x7300, 0x0000, LockKind::kKeypad},
    {0x5D, 0x0000, 0x4C35, 0x8F00, 0x0000, LockKind::kKeypad},
    {0x5E, 0x4D00, 0x4D36, 0x7400, 0x0000, LockKind::kKeypad},
    {0x5F, 0x4700, 0x4737, 0x7700, 0x0000, LockKind::kKeypad},
    {0x60, 0x4800, 0x4838, 0x8D00, 0x0000, LockKind::kKeypad},
    {0x61, 0x4900, 0x4939, 0x8400, 0x0000, LockKind::kKeypad},
    {0x62, 0x5200, 0x5230, 0x9200, 0x0000, LockKind::kKeypad},
    {0x63, 0x5300, 0x532E, 0x9300, 0x0000, LockKind::kKeypad},
    {0x64, 0x565C, 0x567C, 0x0000, 0x0000},  // the ISO key beside left Shift
};

// The table above, with the letters, indexed by HID usage.
std::array<BiosKey, kLastHidUsage + 1> BuildTable() {
  std::array<BiosKey, kLastHidUsage + 1> table{};
  for (int hid = kHidA; hid <= kHidZ; ++hid) {
    int letter = hid - kHidA;
    std::uint16_t scan = static_cast<std::uint16_t>(kLetterScanCodes[letter] << 8);
    table[hid] = {hid,
                  static_cast<std::uint16_t>(scan | ('a' + letter)),
                  static_cast<std::uint16_t>(scan | ('A' + letter)),
                  static_cast<std::uint16_t>(scan | (1 + letter)),
                  scan,
                  LockKind::kLetter};
  }
  for (const BiosKey& key : kBiosKeys) table[key.hid] = key;
  return table;
}

const std::array<BiosKey, kLastHidUsage + 1> kTable = BuildTable();

}  // namespace

std::string PcKeyString(int hidUsage, KeyModifiers modifiers) {
  if (hidUsage < 0 || hidUsage > kLastHidUsage) return "";
  const BiosKey& key = kTable[hidUsage];
  bool shifted = modifiers.shift;
  if (key.lock == LockKind::kLetter) shifted = shifted != modifiers.capsLock;
  if (key.lock == LockKind::kKeypad) shifted = shifted != modifiers.numLock;
  // The BIOS looked at Alt first, then Ctrl, then the shift state.
  std::uint16_t word = modifiers.alt    ? key.alt
                       : modifiers.ctrl ? key.ctrl
                       : shifted        ? key.shift
                                        : key.normal;
  if (word == 0) return "";
  char ascii = static_cast<char>(word & 0xFF);
  if (ascii != 0) return std::string(1, ascii);
  return std::string{'\0', static_cast<char>(word >> 8)};
}

HostKeyAction HostKeyActionFor(int hidUsage, KeyModifiers modifiers) {
  if (hidUsage == kHidF11) return HostKeyAction::kToggleFullScreen;
  if (modifiers.alt && (hidUsage == kHidEnter || hidUsage == kHidKeypadEnter)) {
    return HostKeyAction::kToggleFullScreen;
  }
  if (modifiers.alt && hidUsage == kHidF4) return HostKeyAction::kCloseWindow;
  if (hidUsage == kHidF12 || hidUsage == kHidPrintScreen) return HostKeyAction::kScreenshot;
  if (modifiers.ctrl && modifiers.alt && hidUsage == kHidF5) return HostKeyAction::kToggleRecording;
  if (modifiers.ctrl && hidUsage == kHidF5) return HostKeyAction::kScreenshot;
  if (modifiers.ctrl && hidUsage == kHidF6) return HostKeyAction::kToggleRecording;
  if (hidUsage == kHidPause) return HostKeyAction::kTogglePause;
  if (hidUsage == kHidF10) return HostKeyAction::kTogglePixelPerfect;
  if (hidUsage == kHidF1) return HostKeyAction::kShowKeys;
  if (hidUsage == kHidKeypadMinus) return HostKeyAction::kVolumeDown;
  if (hidUsage == kHidKeypadPlus) return HostKeyAction::kVolumeUp;
  if (modifiers.ctrl || modifiers.alt) return HostKeyAction::kNone;
  switch (hidUsage) {
    case kHidP:
      return HostKeyAction::kTogglePause;
    case kHidPeriod:
      return HostKeyAction::kStepFrame;
    case kHidM:
      return HostKeyAction::kToggleMute;
    case kHidMinus:
      return HostKeyAction::kVolumeDown;
    case kHidEquals:
      return HostKeyAction::kVolumeUp;
    case kHidSlash:
      return modifiers.shift ? HostKeyAction::kShowKeys : HostKeyAction::kNone;
    default:
      return HostKeyAction::kNone;
  }
}

std::span<const KeyHelp> DemoKeysHelp() {
  static constexpr KeyHelp kKeys[] = {
      {"Esc", "ends the demo: the window closes, the banner stays in the terminal"},
      {"any other key", "read by the scroller, three keys a frame, and ignored"},
  };
  return kKeys;
}

std::span<const KeyHelp> HostKeysHelp() {
  static constexpr KeyHelp kKeys[] = {
      {"F11, Alt+Enter", "full screen or a window"},
      {"Alt+F4, closing the window", "the same as Esc"},
      {"Pause, P", "pause and go on: picture, music and clock stand still"},
      {".", "while paused: on by exactly one frame"},
      {"M", "mute and unmute the sound"},
      {"-, keypad -", "sound down by 10%, the level shown for a moment"},
      {"=, keypad +", "sound up by 10%, the level shown for a moment"},
      {"F10", "whole-pixel scaling only (--pixel-perfect) on and off"},
      {"F12, PrintScreen, Ctrl+F5", "save the screen, 320x200, as a PNG"},
      {"Ctrl+F6, Ctrl+Alt+F5", "start or stop a lossless video (MKV) recording"},
      {"F1, ?", "show these keys over the picture; any key closes them"},
  };
  return kKeys;
}

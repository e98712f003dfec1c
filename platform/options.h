// Command-line options of the program. The demo itself takes none; these choose how
// the platform stands in for the PC (window or offline render, which FM emulator).
#pragma once
#include <string>
#include <vector>

struct PlatformOptions {
  bool window = false;               // --window: start in a window, not full screen
  std::vector<std::string> outputs;  // --output: frames (%05d.png), NAME.wav, NAME.vgm
  long frames = -1;                  // --frames N (offline); -1: Phase 1 and one pass of message 2
  double clockStart = 12 * 3600.0;   // --clock HH:MM:SS (offline), seconds since midnight
  long escAt = -1;                   // --esc-at K (offline): Esc pressed during frame K
  std::string opl = "nuked";         // --opl NAME: nuked, mame, woody, none
  bool offline() const { return !outputs.empty(); }
};

// The options in force for this run (defaults in tests).
PlatformOptions& Options();

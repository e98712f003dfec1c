// The OPL boards a PC reaches over USB serial, as the command line names them:
// retrowave:DEVICE, opl2board:DEVICE, opl3duo:DEVICE.
#pragma once
#include <optional>
#include <string>
#include <string_view>

enum class OplBoard { kRetroWave, kOpl2Board, kOpl3Duo };

// What the program needs to know of each board.
struct BoardFacts {
  OplBoard board;
  std::string_view prefix;  // "retrowave" in retrowave:/dev/ttyACM0
  std::string_view name;    // for messages: "RetroWave OPL3"
  int baud;                 // the speed its port is set to
  bool opl3;                // an OPL3: two register banks, an OPL2-compatible mode
};

const BoardFacts& FactsOf(OplBoard board);

struct BoardChoice {
  OplBoard board;
  std::string device;
};

// The board an --opl value names, with its device; nothing for any other value (an
// emulator's name). A board's prefix without a device sets error and gives nothing.
std::optional<BoardChoice> ParseBoardChoice(std::string_view opl, std::string& error);

// "retrowave:DEVICE, opl2board:DEVICE, opl3duo:DEVICE", for --help and messages.
std::string BoardChoiceNames();

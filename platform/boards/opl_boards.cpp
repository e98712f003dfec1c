/*
 * Answers every question about a board from one constant table, so a prefix parsed from the
 * command line, the facts later looked up by its enum value and the names listed for help stay in
 * agreement.
 */
#include "boards/opl_boards.h"

#include <array>

namespace {

// The RetroWave's own library sets 2,000,000 baud; being USB ACM, the board ignores
// the speed. The OPL2 Audio Board's and the Duo's serial firmware run at 115200.
constexpr std::array<BoardFacts, 3> kBoards = {{
    {OplBoard::kRetroWave, "retrowave", "RetroWave OPL3", 2000000, true},
    {OplBoard::kOpl2Board, "opl2board", "OPL2 Audio Board", 115200, false},
    {OplBoard::kOpl3Duo, "opl3duo", "OPL3 Duo!", 115200, true},
}};

}  // namespace

const BoardFacts& FactsOf(OplBoard board) {
  for (const BoardFacts& facts : kBoards) {
    if (facts.board == board) return facts;
  }
  // Reached only by a value outside the enum, since each enumerator has its row; a reference must
  // still refer to something.
  return kBoards[0];
}

std::optional<BoardChoice> ParseBoardChoice(std::string_view opl, std::string& error) {
  // The first colon splits, so "opl2board:/dev/x:1" gives prefix "opl2board" and device
  // "/dev/x:1".
  const std::size_t colon = opl.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  for (const BoardFacts& facts : kBoards) {
    if (opl.substr(0, colon) != facts.prefix) continue;
    const std::string_view device = opl.substr(colon + 1);
    if (device.empty()) {
      error = "--opl " + std::string(facts.prefix) + ": needs the board's device, such as " +
              std::string(facts.prefix) + ":/dev/ttyACM0";
      return std::nullopt;
    }
    return BoardChoice{facts.board, std::string(device)};
  }
  // An unknown prefix leaves error untouched, which tells it apart from a missing device.
  return std::nullopt;
}

std::string BoardChoiceNames() {
  std::string names;
  for (const BoardFacts& facts : kBoards) {
    if (!names.empty()) names += ", ";
    names.append(facts.prefix).append(":DEVICE");
  }
  return names;
}

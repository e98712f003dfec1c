// Text mode on the terminal the program was started from. The terminal is a stream:
// text goes where its cursor stands, nothing is cleared, and the cursor can only be
// moved on (down by line breaks, right by blanks), never back over what is written.
// Colours become ANSI foreground colours when standard output is a terminal and
// NO_COLOR is not set, and every line ends with the attributes reset, so the user's
// terminal is never left coloured.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/standard_output.h"
#include "platform/vga.h"

namespace {

struct TerminalState {
  int row = 1;
  int column = 1;
  bool colours = false;
};

TerminalState terminal;

bool ColoursWanted() {
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && noColor[0] != '\0') return false;
  return isatty(STDOUT_FILENO) == 1;
}

// The PC's colour numbers are blue, green, red bits plus brightness; ANSI's are red,
// green, blue.
std::string ForegroundSgr(int colour) {
  const int ansi = ((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2);
  return "\x1b[" + std::to_string(((colour & 8) ? 90 : 30) + ansi) + "m";
}

void Write(const std::string& out) {
  WriteStandardOutput(out);
}

void LineBreak(std::string& out) {
  out += '\n';
  terminal.column = 1;
  if (terminal.row < kTerminalRows) ++terminal.row;
}

}  // namespace

void StartTerminalText() {
  std::fflush(stdout);
  terminal = TerminalState{1, 1, ColoursWanted()};
}

void TerminalMoveTo(int row, int column) {
  std::string out;
  while (terminal.row < row) LineBreak(out);
  if (terminal.row == row && terminal.column < column) {
    out.append(static_cast<std::size_t>(column - terminal.column), ' ');
    terminal.column = column;
  }
  Write(out);
}

void TerminalPrintLine(std::string_view text, int colour) {
  std::string out;
  const auto room = static_cast<std::size_t>(kTerminalColumns - terminal.column + 1);
  if (terminal.column != 1 && text.size() > room) LineBreak(out);
  if (terminal.colours) out += ForegroundSgr(colour);
  for (char c : text) out += Cp437ToUtf8(static_cast<std::uint8_t>(c));
  if (terminal.colours) out += "\x1b[0m";
  // A line longer than the row runs on over the rows below it.
  const std::size_t filled = terminal.column - 1 + text.size();
  const int extraRows = filled == 0 ? 0 : static_cast<int>((filled - 1) / kTerminalColumns);
  terminal.row = std::min(terminal.row + extraRows, kTerminalRows);
  LineBreak(out);
  Write(out);
}

// Text mode on the terminal the program was started from. The terminal is a stream:
// text goes where its cursor stands, nothing is cleared, and the cursor can only be
// moved on (down by line breaks, right by blanks), never back over what is written.
// Colors become ANSI foreground colors when standard output is a terminal and
// NO_COLOR is not set, and every line ends with the attributes reset, so the user's
// terminal is never left colored.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/standard_output.h"
#include "vga_internal.h"

namespace {

struct TerminalState {
  int row = 1;
  int column = 1;
  bool colors = false;
};

TerminalState Terminal;

bool ColorsWanted() {
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && noColor[0] != '\0') return false;
  return isatty(STDOUT_FILENO) == 1;
}

// The PC's color numbers are blue, green, red bits plus brightness; ANSI's are red,
// green, blue.
std::string ForegroundSgr(int color) {
  const int ansi = ((color & 1) << 2) | (color & 2) | ((color & 4) >> 2);
  return "\x1b[" + std::to_string(((color & 8) ? 90 : 30) + ansi) + "m";
}

void Write(const std::string& out) {
  WriteStandardOutput(out);
}

void LineBreak(std::string& out) {
  out += '\n';
  Terminal.column = 1;
  if (Terminal.row < kTerminalRows) ++Terminal.row;
}

}  // namespace

void StartTerminalText() {
  std::fflush(stdout);
  Terminal = TerminalState{1, 1, ColorsWanted()};
}

void TerminalMoveTo(int row, int column) {
  std::string out;
  while (Terminal.row < row) LineBreak(out);
  if (Terminal.row == row && Terminal.column < column) {
    out.append(static_cast<std::size_t>(column - Terminal.column), ' ');
    Terminal.column = column;
  }
  Write(out);
}

void TerminalPrintLine(std::string_view text, int color) {
  std::string out;
  const auto room = static_cast<std::size_t>(kTerminalColumns - Terminal.column + 1);
  if (Terminal.column != 1 && text.size() > room) LineBreak(out);
  if (Terminal.colors) out += ForegroundSgr(color);
  for (char c : text) out += Cp437ToUtf8(static_cast<std::uint8_t>(c));
  if (Terminal.colors) out += "\x1b[0m";
  // A line longer than the row runs on over the rows below it.
  const std::size_t filled = Terminal.column - 1 + text.size();
  const int extraRows = filled == 0 ? 0 : static_cast<int>((filled - 1) / kTerminalColumns);
  Terminal.row = std::min(Terminal.row + extraRows, kTerminalRows);
  LineBreak(out);
  Write(out);
}

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "machine/standard_output.h"
#include "terminal_keys_internal.h"

namespace {

termios SavedAttributes;
bool AttributesChanged = false;

}  // namespace

void EnterTerminalKeyMode() {
  if (AttributesChanged || !isatty(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &SavedAttributes) != 0) return;
  termios raw = SavedAttributes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) AttributesChanged = true;
}

bool TerminalKeyArrived(int milliseconds) {
  pollfd input = {STDIN_FILENO, POLLIN, 0};
  if (poll(&input, 1, milliseconds) <= 0) return false;
  if ((input.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
  char bytes[64];
  // One read takes a whole key: a terminal sends an arrow's escape sequence at once.
  ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count < 0) return false;  // interrupted by a signal: the caller checks for it
  return true;                  // a key, or the end of the input (count 0)
}

void DiscardTerminalInput() {
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

void RestoreTerminal() {
  if (!AttributesChanged) return;
  tcflush(STDIN_FILENO, TCIFLUSH);
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedAttributes);
  AttributesChanged = false;
}

void ResetTerminalColors() {
  if (!isatty(STDOUT_FILENO)) return;
  WriteStandardOutput("\x1b[0m");
}

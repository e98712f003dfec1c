/*
 * Writes text to stdout and flushes it on each call, keeping the first failure: later text is
 * dropped until ResetStandardOutput clears the state.
 */
#include "machine/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct OutputState {
  bool failed = false;
  bool pipeClosed = false;
  std::string error;
};

OutputState output;

}  // namespace

void WriteStandardOutput(std::string_view text) {
  if (output.failed) return;
  // Cleared so that an older error is not taken for this write's cause.
  errno = 0;
  // Empty text still flushes, since fwrite's 0 equals its size.
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (written) return;
  output.failed = true;
  output.pipeClosed = errno == EPIPE;
  output.error = errno != 0 ? std::strerror(errno) : "write failed";
  std::clearerr(stdout);
}

bool StandardOutputFailed() {
  return output.failed;
}

bool StandardOutputPipeClosed() {
  return output.pipeClosed;
}

const std::string& StandardOutputError() {
  return output.error;
}

void ResetStandardOutput() {
  output = OutputState{};
}

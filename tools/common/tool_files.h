// The files the tools read and write.
//
// Input is bounded: a song text, a song file or a letters file is a few kilobytes, so
// anything past kToolInputLimit is not one (a device like /dev/zero, or the wrong
// file) and is refused before it fills the memory. A FIFO or a device is read with
// the same limit.
//
// Output never clobbers what is not the tool's. A regular file is replaced whole:
// written beside it under a temporary name, flushed to the disk and renamed over it,
// so a reader finds the old file or the new one, never half of either, and the file
// keeps its permissions. A symbolic link is followed and what it names is replaced;
// the link stays. A character device or a FIFO (/dev/null, /dev/stdout, a pipe
// another program reads) is written to as it stands. A folder, a block device, a
// socket and a link to nothing are refused.
//
// No output is ever one of the run's inputs: every file read through here is
// remembered, and an output that is the same file as one of them (the same device
// and inode as it stands now, or the same path once links are followed, which
// catches an input an editor has since replaced by renaming) is refused before
// anything is written. "galvorine-model L.txt L.txt" would otherwise replace the
// letters with the code made from them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t kToolInputLimit = std::size_t{1} << 20;

// Messages name the file and say why: "x.song: the file is empty",
// "cannot write songs/breath.MTP: No space left on device".
struct ToolFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// "cannot write L.txt: it is the input L.txt"; the tools exit 2 for it, as for any
// other command line they refuse.
struct ToolOutputIsInput : ToolFileError {
  using ToolFileError::ToolFileError;
};

// The whole file, remembered as an input of the run. Throws when it cannot be opened
// or read, is empty, or holds more than limit bytes.
std::vector<std::uint8_t> ReadToolInput(const std::string& path,
                                        std::size_t limit = kToolInputLimit);
// The same for a file that must be a regular one, opened without waiting: a FIFO, a
// device or a folder in its place is refused at once ("x.song: a FIFO, not a regular
// file"), where ReadToolInput would wait for a FIFO's writer.
std::vector<std::uint8_t> ReadRegularToolInput(const std::string& path,
                                               std::size_t limit = kToolInputLimit);

// An input read by other means (the demo's loader reads the song files itself).
void RememberToolInput(const std::string& path);
// Throws ToolOutputIsInput when path is one of the inputs remembered; for an output
// written by other means (a render's WAV file). WriteToolOutputs checks its own.
void RefuseToolInputAsOutput(const std::string& path);

struct ToolOutput {
  std::string path;
  std::span<const std::uint8_t> bytes;
};
// Writes every output as a set: when one of them is an input, nothing is written;
// when any of them fails, every regular file among them is left as it was (a device
// or pipe cannot take its bytes back), no temporary file stays behind, and the first
// failure is thrown. The replacement itself is not
// cut short by SIGINT, SIGTERM, SIGHUP or SIGQUIT: they take effect once it is done.
void WriteToolOutputs(std::span<const ToolOutput> outputs);
// The one output that may be an input: a file the command edits in place (the song
// tool's instrument import rewrites its song text). Replaced whole as any output;
// every other input stays refused.
void ReplaceToolInput(const ToolOutput& output);

// Writes text to standard output and flushes it; throws "cannot write standard
// output: why". A reader that has gone away ends the program as SIGPIPE does, even
// when the caller's parent left SIGPIPE ignored.
void WriteToolStandardOutput(std::string_view text);

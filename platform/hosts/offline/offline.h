// The offline render: the demo runs on simulated time without a window or a sound
// card, and its frames, sound and chip writes go to files.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/options.h"
#include "machine/host.h"

// A file name with one frame number in it: "frames/%05d.png" gives frames/00001.png.
struct FramePattern {
  std::string prefix;
  std::string suffix;
  int width = 0;  // at least this many digits
  bool zeroPad = false;
  std::string NameOf(long frame) const;
  // The number whose name is exactly name ("f01.png" is 1 in f%02d.png, nothing in
  // f%d.png), or nothing.
  std::optional<long> NumberOf(std::string_view name) const;
  bool operator==(const FramePattern&) const = default;
};
// Reads the one %d (with an optional 0 flag and width) of a pattern; "%%" is a "%".
// Nothing when the name holds no %d or more than one conversion.
std::optional<FramePattern> ParseFramePattern(std::string_view name);

// Frames numbered by a pattern; the last frame alone (a PNG name without a number,
// for a poster or a check at the end of a long render); sound; each voice's sound
// (a WAV name with a number); chip writes; a video with sound.
enum class OutputKind { kFrames, kLastFrame, kWav, kVoices, kVgm, kVideo };
struct OutputPlan {
  OutputKind kind;
  std::string path;      // as given
  FramePattern pattern;  // kFrames and kVoices
};

// Sorts each --output by its name and checks that it can be written: its folder
// exists, nothing but a regular file stands at its place, every name it gives
// (each voice, each frame from 1 to lastFrame) fits the file system's limits on a
// name and a path, and no two outputs name one file, compared as the files they
// name: after links, and for a pattern every name it gives. False with one
// sentence for the user in error.
bool PlanOutputs(const std::vector<std::string>& names, long lastFrame,
                 std::vector<OutputPlan>& plans, std::string& error);

// Checks the outputs of options and claims their files (locked against another
// render, the recordings under temporary names until the first frame:
// recorders/output_claims.h), then starts the render: simulated clock from
// options.clockStart, sound and chip recordings, the offline host. False (nothing
// left running, no file changed) with the mistake in the outputs' names in error,
// or with error empty when a file could not be claimed or the chip could not
// create a recording, after one line on standard error.
bool StartOfflineRender(const PlatformOptions& options, std::string& error);

// The offline row of the host table. At each frame presented: past the last frame
// the program ends (exit 0); otherwise the frame goes to its writers and, in the
// chosen frame, Esc is pressed. At the first frame the recordings are put in place
// under their names. A frame that could not be written, or a recording
// that has failed since the frame before, ends the program with exit code 1.
// However the run ends after its first frame, the last-frame PNGs are written from
// the latest frame. On a terminal the render shows its progress, and at the end the
// files it wrote.
extern const HostOperations kOfflineHost;

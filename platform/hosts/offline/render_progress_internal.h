// What an offline render shows on a terminal: one line on standard error that is
// rewritten in place as the frames go by (frames done of all, demo time, speed as
// a multiple of real time, time left), and at the end one line naming every file
// written with its size. Nothing of it when standard error is not a terminal (a
// log, a pipe) or with --quiet.
#pragma once
#include <string>
#include <vector>

// shown: whether the line may appear at all.
void StartRenderProgress(long totalFrames, bool shown);
// After each frame: its number and the demo time it began at.
void ShowRenderProgress(long frame, double demoSeconds);
// Takes the line away, so that another message on standard error starts on a
// line of its own (the next update draws it again). Any thread may call it.
void EraseRenderProgress();

// The terminal is the demo's from now on (its text mode, the banner): the line goes
// and is not drawn again; the summary still comes at the end.
void StopRenderProgressLine();

struct WrittenFile {
  std::string name;  // a file, or a numbered series ("frames/00001.png to frames/00100.png")
  long long bytes = 0;
  long files = 1;
};
// The summary, in place of the progress line.
void EndRenderProgress(const std::vector<WrittenFile>& files);
// "1.5 MB", "310 kB", "92 bytes".
std::string ReadableSize(long long bytes);

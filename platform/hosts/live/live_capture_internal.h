// Screenshots and recordings from the live window, into the capture folder:
// --capture-dir DIR, else GALVORINE in the user's pictures folder ($XDG_PICTURES_DIR,
// from the environment or the XDG user-dirs file), else ~/Pictures/GALVORINE. The
// folder is made when the first capture needs it. Files are named by the local date
// and time (galvorine-2024-05-01-183012.png); one line on standard error names each
// once it is there (not with --quiet); a failure is told once, when it happens
// (always). A failed capture leaves no broken file: a recording whose file cannot
// be completed is kept when what was written plays, and removed when nothing does.
// Captures are beside the demo: a failed one does not change the exit status.
//
// A screenshot is the 320x200 screen as the window shows it, an indexed PNG with the
// colour registers as its palette. A recording is a lossless MKV (see
// recorders/video_recording.h) of every frame the window shows with the sound the
// chip played, at --video-size and --video-fps; it never holds the demo up: if it
// falls behind, it says so and stops. A recording still running when the program
// ends is finished first.
#pragma once
#include <string>

#include "machine/screen.h"

// The folder captures go to, made if need be; "" with the reason in error.
std::string CaptureFolder(std::string& error);

void SaveScreenshot(const ScreenMemory& pixels, const PaletteMemory& palette);
// Starts a recording with the picture shown now, or ends the one running.
void ToggleRecording(const ScreenMemory& pixels, const PaletteMemory& palette);
// Each new picture the window shows, for the recording.
void RecordShownFrame(const ScreenMemory& pixels, const PaletteMemory& palette);
// Tells what happened to the recordings since the last call, after it happened: a
// file opened ("recording to"), a file closed ("recorded"), a recording that
// stopped by itself. The window calls it with every batch of events.
void UpdateCaptures();
// A recording has been started and not ended: its file is being made or records.
bool RecordingRuns();
// At the end of the program, before the chip's other outputs finish: ends the
// recording still running at machine time `end` (its sound rung out to then) and
// waits until every recording's file is closed, telling of each.
void EndCaptures(double end);

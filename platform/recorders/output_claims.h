// The files an offline render writes, claimed before anything is written.
//
// Each is locked (flock, advisory) from the start of the run to its end, so that a
// second render naming it is refused at once instead of blending its bytes into the
// first's. A recording (WAV, VGM, voice, video) is staged: it is written under a
// temporary name beside its place and put in place at the first frame, when the song
// has loaded, so that a run that fails before it (no song in the folder, a signal)
// leaves the file of an earlier render as it was. From the first frame on the file
// is at its name and brought up to date as it goes, valid whatever ends the run.
// Pictures (frames, the last frame) are not staged: each is written whole under a
// temporary name already.
#pragma once
#include <string>

enum class Claim { kStaged, kInPlace };

// Locks the file at path (made, empty, when there is none) and, when staged, makes
// its temporary file. False with one sentence for the user in error: the file is
// being written by another render, it may not be written, or nothing can be made
// beside it.
bool ClaimOutput(const std::string& path, Claim claim, std::string& error);

// The file a writer opens for path: its temporary file while it is staged, else
// path itself (also for any path that was never claimed, such as the window's).
std::string WritingPlace(const std::string& path);

// The first frame: every staged file renamed over its name. False with a sentence.
bool PutClaimedOutputsInPlace(std::string& error);

// After a picture has replaced the file at path (a new file there), the new file is
// locked too, so that the claim follows the name. Between the picture's rename and
// this lock another render could take the new file: a window of two system calls,
// once per run, at frame 1 of a frame series.
void RelockClaimedOutput(const std::string& path);

// The end of the run, once every writer has closed: the temporary files that never
// reached their place are removed, and so is a file made only to hold a lock that
// nothing has replaced; every lock is let go.
void ReleaseClaimedOutputs();

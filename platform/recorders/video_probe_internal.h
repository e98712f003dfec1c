// How much of a video file a player can show: asked of a live recording whose
// file could not be completed, to keep what plays and remove what does not.
#pragma once
#include <string>

// The end of the last picture a player reaches in the file, in seconds from its
// start; 0 when it shows no picture at all (no header, no stream, nothing that
// decodes). Reads the file to its end, so it is for a thread that may wait.
double PlayableSeconds(const std::string& path);

// True on a thread while it reads such a file: what FFmpeg says of its cut end is
// expected, and not for the user.
bool ProbingCutFile();

// The song's loop played offline through the demo's own code into a WAV file.
#pragma once
#include <string>

#include "song/session.h"

struct RenderRequest {
  std::string source;      // a song text SONG.song, or the base of BASE.MTP and BASE.MTI
  std::string wavPath;     // where the sound goes
  int loops = 2;           // passes of the 64 rows; two let the seam from row 63 to 0 be heard
  double fadeSeconds = 0;  // then the song goes on this long, fading to silence
  std::string backend = "nuked";
  bool listRows = false;  // print each row's number and time on standard output
  PlayChoice choice;      // the row to start at and the voices heard
};

// Exit status: 0; 1 when the WAV file or the row list cannot be written; 2 for an
// unknown backend. A WAV file that is one of the song's files throws
// ToolOutputIsInput before anything is written. A song text with a mistake throws
// SongTextError; song files that
// cannot be loaded end the program through the demo's fatal error report, as they
// would end the demo.
int RenderSong(const RenderRequest& request);

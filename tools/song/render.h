// The song's loop played offline through the demo's own code into a WAV file.
#pragma once
#include <string>

struct RenderRequest {
  std::string base;     // song files BASE.MTP and BASE.MTI
  std::string wavPath;  // where the sound goes
  int loops = 2;        // passes of the 64 rows; two let the seam from row 63 to 0 be heard
  std::string backend = "nuked";
  bool listRows = false;  // print each row's number and time on standard output
};

// Exit status: 0; 1 when the WAV file or the row list cannot be written; 2 for an
// unknown backend.
// A song file that cannot be loaded ends the program through the demo's fatal error
// report, as it would end the demo.
int RenderSong(const RenderRequest& request);

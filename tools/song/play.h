// galvorine-song play: the song through the sound card, in real time, by the demo's
// own loader, row player and chip; saved edits of its text are heard at once.
#pragma once
#include <optional>
#include <string>

#include "song/session.h"

struct PlayRequest {
  std::string songPath;  // SONG.song
  std::string backend = "nuked";
  PlayChoice choice;
};

// Watches a song text while it plays. Poll it after each row: once the file has been
// saved and has stayed unchanged until the next poll (an editor may write it in
// pieces), it is compiled. A good version replaces the playing one at once, the row
// player carrying on at its row; a mistake is reported with its line, and the last
// good version plays on. The text must be a regular file: anything else in its place
// (a FIFO, a device, a folder) is such a mistake, found without waiting on it.
class SongWatch {
 public:
  SongWatch(std::string path, const VoiceSet& voices);
  // What to tell the musician: empty when nothing was reloaded or refused.
  std::string Poll();

 private:
  struct Stamp {
    long long seconds = 0, nanoseconds = 0, size = 0, inode = 0;
    bool operator==(const Stamp&) const = default;
  };
  static std::optional<Stamp> Take(const std::string& path);

  std::string path_;
  VoiceSet voices_;
  std::optional<Stamp> loaded_;   // the version last compiled, good or not
  std::optional<Stamp> pending_;  // a new version seen once, compiled if it holds
};

// Plays until Ctrl-C (exit status 130). Exit status 2 for an unknown backend; a text
// that cannot be read or compiled at the start throws (SongFileError, SongTextError).
// Without a sound device it says so and plays on silently, still reloading.
int PlaySong(const PlayRequest& request);

// A song played by the demo's own code: its loader, its row player and the chip
// behind the ports. The song tool's render, play and vgm commands all start here.
//
// A song text is compiled into its two files in a private temporary folder (removed
// when the program ends), so that LoadSong reads it exactly as the demo reads
// breath.MTP and breath.MTI.
#pragma once
#include <string>

#include "song/song_text.h"
#include "song/voices.h"

// The time of day an offline render or export starts at: noon, far from the
// midnight wrap of the clock.
constexpr double kOfflineClockStart = 12 * 3600.0;

// Where to start and what to hear.
struct PlayChoice {
  VoiceSet voices = kAllVoices;
  int fromRow = 0;
};

// True for a song text (a name ending in ".song"); otherwise the name is the base
// of the two song files, as the demo's loader takes it.
bool IsSongText(const std::string& source);
// The text of a song file; throws SongFileError (naming the file) if it cannot be read.
std::string ReadSongText(const std::string& path);
// Writes the tables as the two song files in the private folder and returns the base
// name to load them by. Throws SongFileError if they cannot be written.
std::string StageSong(const SongTables& tables);
// The base name to load a source by: a song text is compiled and staged (throws
// SongTextError or SongFileError), a base name is taken as it is. Either way its
// files are inputs of the run, which no output may be.
std::string LoaderBase(const std::string& source);

// The demo's start for the song at `base`: the chip reset and LoadSong, the voices
// not chosen silenced, and the row player set to play fromRow next. Starting after
// row 0, each voice first strikes the note it holds at that row (its last note
// before it, round the loop), so the chord sounds from the first row on.
void StartSong(const std::string& base, const PlayChoice& choice);
// The row player's wait without a row: returns at the moment the next row is due,
// the clock moved on as the row player moves it (the end of a render, a pass's end).
void WaitForTheNextRow();
// A new version of the song while it plays: LoadSong again (the instruments are
// programmed anew, sounding notes take them at once) with the same voices silenced,
// and the row player carries on at the row it was to play next.
void ReplaceSong(const std::string& base, const VoiceSet& voices);

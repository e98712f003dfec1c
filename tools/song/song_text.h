// The song's readable text form and its translation to and from the two tables.
//
// The text, line by line ('#' at the start of a word comments out the rest of the line):
//
//   title breath                   optional, each once, before the pattern: the song's
//   author A. Musician             name and its author (tags of an exported VGM; the
//                                  song files do not hold them)
//   instrument 0 bass              one block per channel 0 to 4; words after the number
//     feedback 6                   are a label. Feedback 0-7; connection fm (the
//     connection fm                modulator drives the carrier) or additive (both sound).
//     modulator multiplier 1 attenuation 20 keyscalelevel 0 attack 15 decay 3 sustain 5
//               release 6 waveform 0 sustaining    (one line; flags: tremolo vibrato
//     carrier   ...                                 sustaining keyscaling)
//
//   pattern
//    0  D-2  ---  A-4  ===  $57B1   row 0 to 63 in order, then channels 0 to 4:
//                                   C-4, A#3 ... (octave 0-7) strike a note; --- no event;
//                                   === key off, keeping the pitch of the channel's last
//                                   struck note (the one before, counted round the loop), so
//                                   the release rings at its own pitch; $hhhh any other cell,
//                                   its A0h byte and B0h byte in hex.
//
// Operator fields are the chip's register fields: attenuation 0-63 in 0.75 dB steps,
// key scale level 0-3, attack, decay and release rates 0-15 (15 fastest), sustain
// level 0-15 (3 dB steps below the peak), multiplier 0-15, waveform 0-3.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "music/song.h"

struct SongTables {
  std::array<std::uint8_t, kPatternBytes> pattern{};
  std::array<std::uint8_t, kInstrumentBytes> instruments{};
  std::string title, author;  // empty when the text names none
};

struct SongTextError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Errors name the source and line: "breath.song:12: unknown word 'atack'".
SongTables CompileSongText(std::string_view text, const std::string& sourceName);
// The text of the tables (title and author lines when they are set), which compiles
// back to the same bytes; throws SongTextError for tables the text cannot hold
// (events past row 63, bits the chip ignores).
std::string DumpSongText(const SongTables& tables);

// One channel's instrument as instrument banks and editors list it: the modulator's
// and the carrier's 20h, then both 40h, 60h, 80h and E0h, then the channel's C0h.
using InstrumentBytes = std::array<std::uint8_t, 11>;
InstrumentBytes InstrumentOf(const SongTables& tables, int ch);
void SetInstrument(SongTables& tables, int ch, const InstrumentBytes& bytes);
// The instrument's four lines as the text writes them, without indent or line end:
// "feedback 7", "connection fm", "modulator ...", "carrier   ...". Throws
// SongTextError for bits the text cannot hold (C0h bits 7-4, E0h bits 7-2).
std::array<std::string, 4> InstrumentLines(const InstrumentBytes& bytes);

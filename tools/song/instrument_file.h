// One of the song's instruments to and from an SBI file, the single-instrument form
// that OPL instrument editors and banks read and write:
//
//   0   4  signature "SBI" 1Ah
//   4  32  name, NUL-terminated
//   36 11  modulator and carrier 20h, 40h, 60h, 80h, E0h in turn, then C0h
//   47  5  padding (zero), to 52 bytes
//
// An import changes only that instrument's lines of the song text, and only the
// lines whose values change, so that exporting an instrument and importing it again
// leaves the text as it was, byte for byte.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "song/song_text.h"

constexpr std::size_t kSbiBytes = 52;

struct SbiInstrument {
  std::string name;  // at most 31 bytes
  InstrumentBytes bytes{};
};

// The 52 bytes of the file; the name is cut to 31 bytes, between UTF-8 characters.
std::vector<std::uint8_t> MakeSbi(const SbiInstrument& instrument);
// The instrument in an SBI file's bytes. Throws SongFileError, one line naming the
// file, for anything else: no signature, too short or long, or a waveform the OPL2
// does not have. C0h bits 7-4 (an OPL3's output channels) are dropped.
SbiInstrument ReadSbi(std::span<const std::uint8_t> file, const std::string& fileName);

// The label of the text's instrument `voice` (the words after its number), or "".
std::string InstrumentLabel(std::string_view text, int voice);
// The text with instrument `voice` replaced: its feedback, connection, modulator and
// carrier lines that differ are rewritten in place (a comment at a line's end
// stays), and the label becomes the file's name unless the label already begins
// with it. Throws SongTextError for a text with a mistake.
std::string ImportInstrument(std::string_view text, const std::string& sourceName, int voice,
                             const SbiInstrument& instrument);

// The song: pattern and instrument tables loaded from two memory-image files.
//
// A memory-image file is a 7-byte header (marker, segment, offset, payload length,
// the 16-bit fields little-endian) and then the bytes of a table as it lies in memory.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/types.h"

constexpr int kSongChannels = 5;
constexpr int kPatternRows = 640;
constexpr int kSongRows = 64;          // rows 0 to 63 are the loop; the rest is never played
constexpr int kPatternBytes = 6400;    // 5 channels x 640 rows x 2 bytes
constexpr int kInstrumentGroups = 11;  // register groups of one channel's instrument
constexpr int kInstrumentBytes = 110;  // 11 groups x 5 channels x 16-bit words
constexpr int kMemoryImageHeaderBytes = 7;
// The song tool writes and checks the marker; the demo's loader ignores it.
constexpr std::uint8_t kMemoryImageMarker = 0xFD;

// The cell FFh FFh of a channel means "no event"; its first byte goes to A0h + ch,
// its second to B0h + ch.
constexpr std::uint8_t kEmptyCellByte = 0xFF;

// Cells stored channel by channel: the cell of channel ch at row r starts at byte
// 2 * (ch * 640 + r). Instrument words stored group by group: word g * 5 + ch.
constexpr int PatternCellByte(int ch, int row) {
  return 2 * (ch * kPatternRows + row);
}
constexpr int InstrumentWord(int group, int ch) {
  return group * kSongChannels + ch;
}
extern std::array<std::uint8_t, kPatternBytes> PatternCells;
extern std::array<std::uint8_t, kInstrumentBytes> InstrumentTable;
extern Integer SongLength, CurrentRow;

// Reads name.MTP and name.MTI, then programs the five instruments into channels 0 to 4.
void LoadSong(std::string_view name);
// Reads one memory-image file into the table. A file shorter than its header, or than
// its header and payload, ends the program with "Bad file mode" (the bytes that came
// stay stored); so does a payload longer than the table, before anything is stored.
void LoadMemoryImage(std::string_view fileName, std::span<std::uint8_t> table);
void ResetSong();  // tests

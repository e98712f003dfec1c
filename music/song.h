// The song: pattern and instrument tables loaded from two memory-image files.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/types.h"

constexpr int kPatternBytes = 6400;    // 5 channels x 640 rows x 2 bytes
constexpr int kInstrumentBytes = 110;  // 11 groups x 5 channels x 16-bit words

extern std::array<std::uint8_t, kPatternBytes> PatternCells;
extern std::array<std::uint8_t, kInstrumentBytes> InstrumentTable;
extern Integer SongLength, CurrentRow;

void LoadSong(std::string_view name);
void LoadMemoryImage(std::string_view fileName, std::span<std::uint8_t> table);
void ResetSong();  // tests

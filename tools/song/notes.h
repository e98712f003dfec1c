// Note names and the chip's frequency cells.
//
// The chip sounds f = Fnum * 49716 / 2^(20 - block) Hz. With equal temperament on
// A4 = 440 Hz the twelve notes of every octave n fall on the same F-numbers in
// block n, between 345 (C) and 651 (B): the middle of the 10-bit F-number's range,
// so no note sits at the edge of a block's precision.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct FrequencyCell {
  std::uint8_t frequency = 0;  // to A0h + ch: F-number bits 7-0
  std::uint8_t keyBlock = 0;   // to B0h + ch: key-on (bit 5), block (4-2), F-number 9-8
};

constexpr double kChipSampleRate = 49716.0;
constexpr int kLowestOctave = 0;
constexpr int kHighestOctave = 7;

// "C-4", "A#3" (upper case, sharps, octave 0 to 7) to the key-on cell; nullopt for
// anything else.
std::optional<FrequencyCell> NoteCell(std::string_view name);
// The octave of a word that would be a note name but for its octave, past
// kHighestOctave ("C-8", "A#12"); nullopt for every other word.
std::optional<std::string_view> OutOfRangeOctave(std::string_view word);
// The name of a key-on cell that NoteCell makes; nullopt for every other cell.
std::optional<std::string> NoteName(FrequencyCell cell);
// The equal-tempered frequency of a note name, in Hz (for analysis).
std::optional<double> NoteFrequency(std::string_view name);
// What the chip sounds for a cell, in Hz.
double CellFrequency(FrequencyCell cell);

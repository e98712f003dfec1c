/*
 * Translates between note names, the two-byte cells the chip takes and frequencies in Hz.
 * ParseNote splits a name into semitone and octave for both NoteCell and NoteFrequency. NoteName
 * has no inverse formula: it tries NoteCell on every name, so the two directions cannot disagree.
 */
#include "song/notes.h"

#include <array>
#include <cmath>

#include "pc/opl2.h"

namespace {

constexpr std::array<std::string_view, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                         "F#", "G-", "G#", "A-", "A#", "B-"};

std::optional<std::pair<int, int>> ParseNote(std::string_view name) {
  if (name.size() != 3) return std::nullopt;
  int octave = name[2] - '0';
  if (octave < kLowestOctave || octave > kHighestOctave) return std::nullopt;
  for (int semitone = 0; semitone < 12; ++semitone) {
    if (name.substr(0, 2) == kNoteNames[semitone]) return std::pair{semitone, octave};
  }
  return std::nullopt;
}

double Frequency(int semitone, int octave) {
  // Semitone 9 of octave 4 is A-4, where both exponents vanish and leave 440.
  return 440.0 * std::pow(2.0, (octave - 4) + (semitone - 9) / 12.0);
}

// Block = octave, so the F-number is the same in every octave.
int NoteFnum(int semitone) {
  // The chip's formula solved for the F-number at block 0. For A it gives 27.5 * 2^20 / 49716 =
  // 580.01, rounded to 580.
  return static_cast<int>(
      std::lround(Frequency(semitone, 0) * std::pow(2.0, 20) / kChipSampleRate));
}

}  // namespace

std::optional<FrequencyCell> NoteCell(std::string_view name) {
  auto note = ParseNote(name);
  if (!note) return std::nullopt;
  int fnum = NoteFnum(note->first);
  // A-4 has F-number 580, 244h: the low byte is 44h, and key-on 20h, block 4 as 10h and the high
  // bits 2 make 32h.
  return FrequencyCell{static_cast<std::uint8_t>(fnum & 0xFF),
                       static_cast<std::uint8_t>(kOplKeyOn | (note->second << kOplBlockShift) |
                                                 (fnum >> kOplFnumberLowBits))};
}

std::optional<std::string_view> OutOfRangeOctave(std::string_view word) {
  if (word.size() < 3) return std::nullopt;
  const std::string_view octave = word.substr(2);
  bool named = false;
  for (std::string_view note : kNoteNames) named = named || word.substr(0, 2) == note;
  bool digits = true;
  for (char c : octave) digits = digits && c >= '0' && c <= '9';
  // Compared as digits, so that no number is too long to compare.
  const std::size_t first = octave.find_first_not_of('0');
  const std::string_view value = first == std::string_view::npos ? "0" : octave.substr(first);
  // Leading zeros are gone here, so "C-08" counts as octave 8 and "C-07" as 7, which is not past
  // the range.
  const bool past = value.size() > 1 || value[0] - '0' > kHighestOctave;
  if (!named || !digits || !past) return std::nullopt;
  return octave;
}

std::optional<std::string> NoteName(FrequencyCell cell) {
  for (int octave = kLowestOctave; octave <= kHighestOctave; ++octave) {
    for (int semitone = 0; semitone < 12; ++semitone) {
      std::string name = std::string(kNoteNames[semitone]) + static_cast<char>('0' + octave);
      auto made = NoteCell(name);
      // made always holds a value, since the name is built from the table and an octave in range.
      if (made->frequency == cell.frequency && made->keyBlock == cell.keyBlock) return name;
    }
  }
  return std::nullopt;
}

std::optional<double> NoteFrequency(std::string_view name) {
  auto note = ParseNote(name);
  if (!note) return std::nullopt;
  return Frequency(note->first, note->second);
}

double CellFrequency(FrequencyCell cell) {
  // The inverse of NoteCell's packing: 44h 32h gives 580 and block 4, so 580 * 49716 / 2^16 =
  // 439.99 Hz. The key-on bit plays no part.
  int fnum = cell.frequency | ((cell.keyBlock & kOplFnumberHighMask) << kOplFnumberLowBits);
  int block = (cell.keyBlock >> kOplBlockShift) & kOplBlockMask;
  return fnum * kChipSampleRate / std::pow(2.0, 20 - block);
}

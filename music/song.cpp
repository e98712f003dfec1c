#include "music/song.h"

#include <string>

#include "music/opl.h"
#include "pc/fatal.h"
#include "pc/files.h"
#include "pc/opl2.h"

std::array<std::uint8_t, kPatternBytes> PatternCells{};
std::array<std::uint8_t, kInstrumentBytes> InstrumentTable{};
Integer SongLength = 0;
Integer CurrentRow = 0;

namespace {

// The register of each instrument group for operator offset o (group 8 is per channel).
// Each pair of groups names the carrier (operator 2, at o + 3) before the modulator.
constexpr std::array<int, kInstrumentGroups> kGroupRegister = {
    kOplCharacter + kOplCarrierOffset,
    kOplCharacter,
    kOplLevel + kOplCarrierOffset,
    kOplLevel,
    kOplAttackDecay + kOplCarrierOffset,
    kOplAttackDecay,
    kOplSustainRelease + kOplCarrierOffset,
    kOplSustainRelease,
    kOplFeedback,
    kOplWaveform + kOplCarrierOffset,
    kOplWaveform};
constexpr int kChannelGroup = 8;
// Operator 1 of chip channels 0 to 4; operator 2 sits kOplCarrierOffset above.
constexpr std::array<int, kSongChannels> kOperatorOffset = {0, 1, 2, 8, 9};

[[noreturn]] void FailBadFileMode(int handle) {
  CloseFile(handle);
  FatalError("Bad file mode", FaultAddress::kReadFile);
}

}  // namespace

void LoadMemoryImage(std::string_view fileName, std::span<std::uint8_t> table) {
  int handle = OpenFileForReading(fileName);
  std::array<std::uint8_t, kMemoryImageHeaderBytes> header{};
  if (ReadFileBytes(handle, header) < header.size()) FailBadFileMode(handle);
  // Marker, segment and offset describe where the block once lay; only the length counts.
  std::size_t length = header[5] | (header[6] << 8);
  // A payload that would not fit is not an image of this table: refusing it keeps
  // every byte past the table safe and the table as it was.
  if (length > table.size()) FailBadFileMode(handle);
  if (ReadFileBytes(handle, table.first(length)) < length) FailBadFileMode(handle);
  CloseFile(handle);
}

void LoadSong(std::string_view name) {
  std::string base(name);
  LoadMemoryImage(base + ".MTP", PatternCells);
  LoadMemoryImage(base + ".MTI", InstrumentTable);
  SongLength = kSongRows;
  CurrentRow = 0;
  for (int ch = 0; ch < kSongChannels; ++ch) {
    for (int g = 0; g < kInstrumentGroups; ++g) {
      int word = InstrumentWord(g, ch);
      int value = InstrumentTable[2 * word] | (InstrumentTable[2 * word + 1] << 8);
      int reg = kGroupRegister[g] + (g == kChannelGroup ? ch : kOperatorOffset[ch]);
      WriteOplRegister(static_cast<Integer>(reg), static_cast<Integer>(value));
    }
  }
}

void ResetSong() {
  PatternCells.fill(0);
  InstrumentTable.fill(0);
  SongLength = 0;
  CurrentRow = 0;
}

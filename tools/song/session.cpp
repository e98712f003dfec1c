#include "song/session.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "music/opl.h"
#include "music/player.h"
#include "music/song.h"
#include "pc/clock.h"
#include "pc/frame_pacing.h"
#include "pc/opl2.h"
#include "song/memory_image.h"

namespace {

// The folder the staged song files live in, made on first use and removed with its
// files when the program ends (std::exit, as the demo's orderly end takes, runs the
// destructor of this static object too).
class StagingFolder {
 public:
  ~StagingFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() {
    if (path_.empty()) {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "galvorine-song-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr)
        throw SongFileError(pattern + ": " + std::strerror(errno));
      path_ = pattern;
    }
    return path_;
  }

 private:
  std::string path_;
};

StagingFolder& Staging() {
  static StagingFolder folder;
  return folder;
}

bool IsEmptyCell(int ch, int row) {
  const int at = PatternCellByte(ch, row);
  return PatternCells[at] == kEmptyCellByte && PatternCells[at + 1] == kEmptyCellByte;
}

// What the row player does for a cell, for a note struck before the first row.
void Strike(int ch, int row) {
  const int at = PatternCellByte(ch, row);
  WriteOplRegister(static_cast<Integer>(kOplKeyBlock + ch), 0);
  WriteOplRegister(static_cast<Integer>(kOplFrequency + ch), PatternCells[at]);
  WriteOplRegister(static_cast<Integer>(kOplKeyBlock + ch), PatternCells[at + 1]);
}

// Each channel with no event at `row` strikes the last note it played before it,
// unless a key-off came after that note.
void StrikeHeldNotes(int row) {
  for (int ch = 0; ch < kSongChannels; ++ch) {
    if (!IsEmptyCell(ch, row)) continue;
    for (int back = 1; back < SongLength; ++back) {
      const int earlier = (row - back + SongLength) % SongLength;
      if (IsEmptyCell(ch, earlier)) continue;
      if (PatternCells[PatternCellByte(ch, earlier) + 1] & kOplKeyOn) Strike(ch, earlier);
      break;
    }
  }
}

}  // namespace

bool IsSongText(const std::string& source) {
  return source.ends_with(".song");
}

std::string ReadSongText(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  return {bytes.begin(), bytes.end()};
}

std::string StageSong(const SongTables& tables) {
  std::string base = Staging().Path() + "/song";
  WriteWholeFile(base + ".MTP", MakeMemoryImage(tables.pattern));
  WriteWholeFile(base + ".MTI", MakeMemoryImage(tables.instruments));
  return base;
}

std::string LoaderBase(const std::string& source) {
  if (!IsSongText(source)) {
    // Read by the demo's loader, not by the tool, but inputs all the same.
    RememberToolInput(source + ".MTP");
    RememberToolInput(source + ".MTI");
    return source;
  }
  return StageSong(CompileSongText(ReadSongText(source), source));
}

void StartSong(const std::string& base, const PlayChoice& choice) {
  ResetOpl();
  LoadSong(base);
  SilenceVoices(PatternCells, choice.voices);
  CurrentRow = static_cast<Integer>(choice.fromRow);
  if (choice.fromRow > 0) StrikeHeldNotes(choice.fromRow);
}

void WaitForTheNextRow() {
  BeginFrameWait();
  const double due = static_cast<double>(LastTickTime) + static_cast<double>(TickInterval);
  while (ReadClock() < due) {
  }
  EndFrameWait();
}

void ReplaceSong(const std::string& base, const VoiceSet& voices) {
  const Integer row = CurrentRow;
  LoadSong(base);
  SilenceVoices(PatternCells, voices);
  CurrentRow = row;
}

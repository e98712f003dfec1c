#include "music/player.h"

#include "music/opl.h"
#include "music/song.h"
#include "pc/clock.h"
#include "pc/frame_pacing.h"
#include "pc/opl2.h"

Real LastTickTime = 0;

namespace {

bool RowIsDue(Real t) {
  // The sum in double precision: in single precision 0.1 added to a time of day of
  // tens of thousands of seconds would round to another step than the clock's.
  if (t < LastTickTime) return true;
  return !(static_cast<double>(LastTickTime) + static_cast<double>(TickInterval) > t);
}

}  // namespace

void PlayRow() {
  BeginFrameWait();
  Real t = ReadClock();
  while (!RowIsDue(t)) t = ReadClock();
  EndFrameWait();

  for (int ch = 0; ch < kSongChannels; ++ch) {
    int at = PatternCellByte(ch, CurrentRow);
    std::uint8_t frequency = PatternCells[at];
    std::uint8_t keyBlock = PatternCells[at + 1];
    if (frequency == kEmptyCellByte && keyBlock == kEmptyCellByte) continue;
    // Off first, so that a repeated note is struck anew.
    WriteOplRegister(static_cast<Integer>(kOplKeyBlock + ch), 0);
    WriteOplRegister(static_cast<Integer>(kOplFrequency + ch), frequency);
    WriteOplRegister(static_cast<Integer>(kOplKeyBlock + ch), keyBlock);
  }
  // Before LoadSong the loop has no length; stay on row 0 rather than divide by 0.
  CurrentRow = SongLength > 0 ? static_cast<Integer>((CurrentRow + 1) % SongLength) : 0;
  LastTickTime = ReadClock();
}

void ResetPlayer() {
  LastTickTime = 0;
}

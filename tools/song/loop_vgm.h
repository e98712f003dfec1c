// galvorine-song vgm: the song's 64-row loop as a VGM 1.51 file for one YM3812, with
// its loop point set, so that players repeat it seamlessly for as long as they play.
//
// The file holds the demo's start (the chip reset and the instruments of LoadSong),
// then two passes of the 64 rows as the row player sends them, each write at the
// moment it is sent, ending when row 0 is due again. The first pass plays once, the
// second is the loop: its point is the second pass's first write. The first pass
// differs from the rest in its row 0, which is shorter because the first row is
// played at once while the clock's tick has already begun; so the file keeps the
// time of every row of the render's WAV.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recorders/vgm_tag.h"

struct TimedWrite {
  double time;  // seconds from the start of the file
  std::uint8_t reg;
  std::uint8_t value;
};

// The file's bytes: writes[0, loopStart) once, then writes[loopStart, end) looped;
// the loop begins at loopTime (writes[loopStart] or, if the loop's first row writes
// nothing, later) and the file ends at endTime.
std::vector<std::uint8_t> MakeLoopVgm(std::span<const TimedWrite> writes, std::size_t loopStart,
                                      double loopTime, double endTime, const VgmTrack& track);

// The loop of SONG.song played by the demo's own code, written to vgmPath. Throws
// SongTextError or SongFileError; the title is the text's own or the file's name.
void WriteLoopVgm(const std::string& songPath, const std::string& vgmPath);

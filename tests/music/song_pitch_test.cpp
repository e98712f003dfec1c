// A note written by name in the song's text, loaded and played by the row player on
// the emulated chip, sounds at its F-number's frequency.
#include <cmath>

#include "chip/dc_blocker_and_fade.h"
#include "chip/socket.h"
#include "machine/reset.h"
#include "music/opl.h"
#include "recorders/chip_recordings.h"
#include "song/memory_image.h"
#include "song/notes.h"
#include "song/song_text.h"
#include "tests/music/music_fixture.h"

namespace {

constexpr int kRate = 49716;

// A plain sine: the modulator silent, the carrier at full level and held.
std::string SineSong(const std::string& note) {
  std::string text;
  for (int ch = 0; ch < 5; ++ch) {
    text += "instrument " + std::to_string(ch) +
            "\n feedback 0\n connection fm\n"
            " modulator multiplier 1 attenuation 63 keyscalelevel 0 attack 15 decay 0 sustain 0 "
            "release 0 waveform 0 sustaining\n"
            " carrier multiplier 1 attenuation 0 keyscalelevel 0 attack 15 decay 0 sustain 0 "
            "release 0 waveform 0 sustaining\n";
  }
  text += "pattern\n0 " + note + " --- --- --- ---\n";
  for (int row = 1; row < 64; ++row) text += std::to_string(row) + " --- --- --- --- ---\n";
  return text;
}

// Frequency from the upward zero crossings of the left channel in frames [from, to),
// placed between samples.
double MeasuredFrequency(const std::vector<std::int16_t>& stereo, std::size_t from,
                         std::size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t n = from + 1; n < to && 2 * n < stereo.size(); ++n) {
    double a = stereo[2 * (n - 1)], b = stereo[2 * n];
    if (a < 0 && b >= 0) {
      double t = (n - 1) + a / (a - b);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * kRate / (last - first);
}

class SongPitchTest : public MusicTest {};

TEST_F(SongPitchTest, ARenderedNoteSoundsAtItsFNumber) {
  for (const char* note : {"C-2", "A-4", "D#6", "B-7"}) {
    SCOPED_TRACE(note);
    ResetChip();
    ResetClock();
    ResetPlayer();
    SongTables tables = CompileSongText(SineSong(note), "sine.song");
    WriteWholeFile(Path("sine.MTP"), MakeMemoryImage(tables.pattern));
    WriteWholeFile(Path("sine.MTI"), MakeMemoryImage(tables.instruments));
    StartMemoryRecording(kRate);
    ResetOpl();
    LoadSong(Path("sine"));
    PlayRow();  // the note
    // Nothing: the note rings on through these rows' waits, longer than the release
    // that ends the recording.
    for (int row = 0; row < 4; ++row) PlayRow();
    FinishChipOutputs();
    const auto& samples = RecordedSamples();
    ASSERT_GT(samples.size(), 2u * kRate * 15 / 100);
    // 60 ms well after the attack, before the recording's release.
    double hz =
        MeasuredFrequency(samples, samples.size() / 2 - EndFadeFrames(kRate) - kRate * 6 / 100,
                          samples.size() / 2 - EndFadeFrames(kRate));
    double expected = CellFrequency(*NoteCell(note));
    EXPECT_LT(std::abs(1200 * std::log2(hz / expected)), 3.0) << hz << " Hz, not " << expected;
  }
}

}  // namespace

// Stems: each of the song's five voices (chip channels 0 to 4) as a WAV of its own,
// for musicians and video editors. Each voice is played by a chip of its own that
// gets the chip-wide registers and those of its own channel, in the same stream at
// the same times as the mix, so its instrument, pitch and timing are exactly those
// of the mix; the files start with the mixed WAV and are as long, sample for
// sample, and the five summed are the mix to within the rounding of each sample
// (at most 3 in 32768). The rhythm section has no voice of its own: its key-ons
// reach none of the stems (the song does not use it).
#pragma once
#include <string>

constexpr int kVoiceCount = 5;

// Starts the WAV recording of one voice; false (after a line on standard error)
// when the file cannot be created.
bool StartVoiceRecording(const std::string& path, int channel);

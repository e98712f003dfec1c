// Inside the WAV recorder, for its tests.
#pragma once
#include <cstdint>

// A WAV recording stops (and reports it) at 4 GiB, all its 32-bit sizes can count.
// Tests lower that limit to this many bytes of sound, so as to see the cut without
// writing gigabytes; 0 puts the format's own limit back.
void LimitWavSoundBytes(std::uint64_t bytes);

// Inside the WAV recorder, for the other recorders and for its tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "chip/output.h"

// A WAV recording of the chip as it stands in `chip`, not yet given its registers
// nor added to the socket (the voices' recordings pass their writes through a
// filter first); nothing, after a line on standard error, if the file cannot be
// created.
std::unique_ptr<ChipOutput> MakeWavRecording(const std::string& path, const ChipSnapshot& chip);

// A WAV recording stops (and reports it) at 4 GiB, all its 32-bit sizes can count.
// Tests lower that limit to this many bytes of sound, so as to see the cut without
// writing gigabytes; 0 puts the format's own limit back.
void LimitWavSoundBytes(std::uint64_t bytes);

// Inside the WAV recorder, for the other recorders and for its tests.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "chip/chip_output.h"

// Which of the chip's writes a recording hears: false drops the write (the value may
// be changed on its way). A dropped write still brings the recording's chip up to
// its time, so the sound is rendered in the same pieces as a recording that hears
// every write: the DOSBox core's output depends a little on where it is cut.
using RegisterFilter = std::function<bool(std::uint8_t reg, std::uint8_t& value)>;

// A WAV recording of the chip as it stands in `chip`, not yet given its registers
// nor added to the socket, hearing the writes `filter` lets through (all of them
// without one); nothing, after a line on standard error, if the file cannot be
// created.
std::unique_ptr<ChipOutput> MakeWavRecording(const std::string& path, const ChipSnapshot& chip,
                                             RegisterFilter filter = nullptr);

// A WAV recording stops (and reports it) at 4 GiB, all its 32-bit sizes can count.
// Tests lower that limit to this many bytes of sound, so as to see the cut without
// writing gigabytes; 0 puts the format's own limit back.
void LimitWavSoundBytes(std::uint64_t bytes);

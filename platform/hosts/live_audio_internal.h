// Live sound through SDL2: an output of the chip socket that plays on the sound card.
//
// 16-bit stereo at the chip's own 49716 Hz (SDL converts for the device), about
// 10 ms per buffer and 20 ms behind the frames. Without a device, or if it fails or
// disappears, the demo goes on silent after one line on standard error
// ("galvorine: no sound: <reason>").
#pragma once
#include <memory>

#include "chip/output.h"

// Null, after that line, when no device can be opened.
std::unique_ptr<ChipOutput> MakeLiveAudio(const ChipSnapshot& chip);

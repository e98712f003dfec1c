// Live sound through SDL2: an output of the chip socket that plays on the sound card.
//
// 16-bit stereo at the chip's own 49716 Hz (SDL converts for the device), about
// 10 ms per buffer and 20 ms behind the frames. Without a device, or if it fails or
// disappears, the demo goes on silent after one line on standard error
// ("galvorine: no sound: <reason>").
#pragma once
#include <memory>

#include "chip/chip_output.h"

// Null, after that line, when no device can be opened.
std::unique_ptr<ChipOutput> MakeLiveAudio(const ChipSnapshot& chip);

// The loudness of the live sound, 0 to 100, heard as a desktop's volume control
// makes it (the level cubed); muting keeps the level for unmuting. Changes are
// smoothed over a few milliseconds so they never click. Recordings (WAV, VGM, any
// file) are never affected. Either may be set before the sound starts.
void SetLiveVolume(int percent);
int LiveVolume();
void SetLiveMuted(bool muted);
bool LiveMuted();
// While the machine is held (a paused demo) the live sound fades out in 5 ms and
// stands still, the notes as they were; it goes on from the same place, and a
// write is heard as long after the one before it as if no time had passed.
void HoldLiveSound();
void GoOnWithLiveSound();
// Whether the live sound is playing (a device was opened and has not been lost).
bool LiveSoundPlaying();

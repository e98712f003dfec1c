// The live host: the SDL window with its keyboard, the sound card, real time.
#pragma once
#include <cstdint>
#include <vector>

#include "boards/opl_boards.h"
#include "machine/host.h"

// The live row of the host table. The window opens full screen unless --window.
extern const HostOperations kLiveHost;

// The window's icon: size x size pixels of 0xAARRGGBB, rows from the top. Given
// before the window opens; without one the desktop shows its own.
void SetLiveWindowIcon(int size, std::vector<std::uint32_t> pixels);

// Chooses the live host: its row and the real clock from the local time of day, and
// the window as it was when the demo last ended, where the options say nothing else
// (it is remembered again at the end). Live sound starts when the window first opens.
// With --start-at the frames before it run first, unseen and unheard, on simulated
// time from --clock (or the local time of day); the window opens at that frame, and
// time is real from there.
void StartLiveHost();
// Live sound from now on: 16-bit stereo at the chip's own 49716 Hz, about 20 ms
// behind the frames. Without a device, or if it fails or disappears, the demo goes
// on silent after one line on standard error ("galvorine: no sound: <reason>").
// With the chip "none" no device is opened. With a board chosen (PlayOnBoard) the
// board is the sound, and the sound card stays closed.
void StartLiveAudio();
// The live sound plays on a real OPL board (--opl retrowave:DEVICE...), from the
// next StartLiveAudio on. A port that cannot be opened is told of in one line, and
// the run goes on silent.
void PlayOnBoard(const BoardChoice& board);

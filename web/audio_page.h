// Live sound in the page: the FM chip runs in the page's AudioWorklet
// (chip_worklet.js), and the program's register writes travel to it.
#pragma once

// The page's sound from now on, an output of the chip. Without it (no AudioWorklet,
// no device, the chip's module missing) the demo goes on silent after one line on
// standard error ("galvorine: no sound: <reason>"). With the chip "none" nothing
// is started.
void StartPageAudio();
// Sends the register writes made since the last call, with their moments. The host
// calls it whenever the program shows a frame or sleeps.
void SendPageAudio();

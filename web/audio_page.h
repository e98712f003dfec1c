// Live sound in the page: the FM chip runs in the page's AudioWorklet
// (chip_worklet.js), and the program's register writes travel to it.
#pragma once

// Sends the register writes made since the last call, with their moments. The host
// calls it whenever the program shows a frame or sleeps.
void SendPageAudio();

// Back to the state at program start, for tests that run the machine many times in
// one process.
#pragma once

// Text mode, every pixel 0, the color registers and the DAC as at power-on.
void ResetDisplay();
// Simulated, 12:00:00, machine time 0, no wait of the row player in progress.
void ResetClock();
void ResetKeyboard();
void ResetRandom();

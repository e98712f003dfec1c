// What the rows of the host table share: the fatal report's wait for a key, and the
// end of the program.
#pragma once

// Discards keys already typed, then waits for one key in the window or on the
// terminal, whichever comes first.
void WaitForAnyKey();
// Finishes the chip's outputs, closes the window and shuts SDL down, gives the
// terminal back as it was found. False if an output could not be written completely.
bool ShutDownHost();

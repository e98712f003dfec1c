// The headless host: no window, no sound card; frames go nowhere. For tools that
// run the demo's code without showing it (the song tool's render).
#pragma once
#include "machine/host.h"

// Frames go nowhere, as with nothing plugged in; the fatal report waits for a key
// on the terminal, and the end of the program finishes the chip's recordings.
extern const HostOperations kHeadlessHost;

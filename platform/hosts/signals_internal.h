// The hosts' side of the signal handling.
#pragma once

// The signal that arrived first, or 0.
int PendingSignal();
// Ends the program with exit code 128 + the signal's number if one arrived.
void EndProgramOnSignal();

// SIGINT and SIGTERM end the program in order, not in the middle of writing a file
// or with the terminal in raw mode: the handler only notes the signal, and the host
// ends the program at its next event check.
#pragma once

void InstallSignalHandlers();
// The signal that arrived (SIGINT or SIGTERM), or 0.
int PendingSignal();
// Ends the program with exit code 128 + the signal's number if one arrived.
void EndProgramOnSignal();

// SIGINT, SIGTERM, SIGHUP (the terminal closed), SIGQUIT and SIGPIPE (a reader gone)
// end the program in order, not in the middle of writing a file or with the terminal
// in raw mode: the handler only notes the signal, and the host ends the program at
// its next event check, with every recording finished.
#pragma once

void InstallSignalHandlers();
// The signal that arrived first, or 0.
int PendingSignal();
// Ends the program with exit code 128 + the signal's number if one arrived.
void EndProgramOnSignal();

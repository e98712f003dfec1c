// SIGINT, SIGTERM, SIGHUP (the terminal closed), SIGQUIT and SIGPIPE (a reader gone)
// end the program in order, not in the middle of writing a file or with the terminal
// in raw mode: the handler only notes the signal, and the host ends the program at
// its next event check, with every recording finished.
#pragma once

// Before anything of SDL starts, so that SDL leaves these signals to us.
void InstallSignalHandlers();

// The terminal the program was started from, as the host needs it: one key read
// without echo for the fatal error report, and leaving it as it was found.
#pragma once

// Raw mode on standard input when it is a terminal: no line editing, no echo (Ctrl+C
// still interrupts). Does nothing otherwise. RestoreTerminal undoes it.
void EnterTerminalKeyMode();
// Waits up to milliseconds for a key on standard input and takes it (with the rest
// of a multi-byte key such as an arrow). True when one came or the input ended.
bool TerminalKeyArrived(int milliseconds);
// Throws away what was typed but not yet read.
void DiscardTerminalInput();
// Back to the attributes the terminal had before EnterTerminalKeyMode, and (when a
// signal cuts a colored line short) the text colors reset.
void RestoreTerminal();
void ResetTerminalColors();

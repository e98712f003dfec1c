// The name the program gives itself at the start of its messages on standard error
// ("galvorine: cannot write x.wav: ..."). The platform's own messages (a recording
// that fails, a song file not found, no sound card) are shared by every program
// built on it, and each must say which program is speaking.
#pragma once

// "galvorine" unless a program has named itself. Set once, before anything runs
// (threads that report read it); the text must last as long as the program.
void NameProgram(const char* name);
const char* ProgramName();

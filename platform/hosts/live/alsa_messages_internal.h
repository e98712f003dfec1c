// The ALSA library writes its own complaints to standard error, several lines of
// them ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'", ...) on a
// machine without a sound card, before the demo's one line that it has no sound.
// SDL loads the library when it looks for a device; loading it first and giving it
// a handler of ours keeps those lines off the terminal. The first of them can then
// be the reason in the demo's line. On a machine without the library nothing
// changes.
#pragma once
#include <string>

// From now on the library's messages are kept, not written.
void CatchAlsaMessages();
// The first message kept since the last call, without the file and line it came
// from ("cannot find card '0'"); "" when there was none.
std::string TakeFirstAlsaMessage();

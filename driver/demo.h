// The demo driver: start-up, the two-phase frame loop and the exit banner.
#pragma once
#include <string>

// The text the scroller shows: message 1 in Phase 1, message 2 in Phase 2.
extern std::string ScrollText;

// Start-up, Phase 1, Phase 2 for ever; ends only through ShowExitBanner or a fatal error.
[[noreturn]] void RunDemo();
// Text mode, the four-line GALVORINE banner (green over dark grey), end of program.
[[noreturn]] void ShowExitBanner();

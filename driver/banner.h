// The exit banner.
#pragma once

// Text mode, the four-line GALVORINE banner (green over dark grey), end of program.
[[noreturn]] void ShowExitBanner();

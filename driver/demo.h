// The demo driver: start-up and the two-phase frame loop.
#pragma once

// Start-up, Phase 1, Phase 2 for ever; ends only through ShowExitBanner or a fatal error.
[[noreturn]] void RunDemo();

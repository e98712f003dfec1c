// One frame of the screen as it was shown: the colour indices, the colour registers
// and the machine time it appeared at. Taken once per frame and shared, read-only,
// by every writer that wants it (PNG frames, videos).
#pragma once
#include <memory>

#include "machine/screen.h"

struct ScreenPicture {
  ScreenMemory pixels;
  PaletteMemory palette;
  double time = 0;  // seconds on the machine timeline
};

using SharedPicture = std::shared_ptr<const ScreenPicture>;

// The screen memory as it stands now.
SharedPicture TakeScreenPicture(double time);

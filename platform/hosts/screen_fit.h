// Where the 320x200 screen goes in a window of any size. The VGA's 320x200 mode
// filled a 4:3 monitor, so its pixels were 1.2 times taller than wide: the picture
// is fitted at 4:3 (or at 16:10 with square pixels), centred, with black borders,
// and drawn crisply (window_picture.h).
//
// Whole pixels only (--pixel-perfect): the picture is 320 * scaleX by 200 * scaleY,
// every emulated pixel the same block of output pixels, with borders around it. At
// 4:3 the pair of whole numbers is the largest whose pixel shape is within 12.5% of
// the monitor's (6:5 for 1600x1200, 5:4 for 1920x1080); where no such pair fits,
// the one nearest in shape.
#pragma once

#include "hosts/options.h"

struct ScreenFit {
  int x, y, width, height;  // the picture in the output, in pixels
  int scaleX, scaleY;       // whole output pixels per emulated pixel, at least 1
  // The picture is exactly 320 * scaleX by 200 * scaleY: nothing left to smooth.
  bool Whole() const { return width == 320 * scaleX && height == 200 * scaleY; }
};

// For an output of width x height pixels (at least 1 x 1).
ScreenFit FitScreen(int outputWidth, int outputHeight,
                    PictureShape shape = PictureShape::kFourByThree, bool wholePixels = false);

// The window a run starts in: --scale N is N times 320x240 (320x200 with square
// pixels); without a size, the largest whole multiple that leaves some of the
// usable desktop free, from 1 to 4 times. A size asked for that is larger than the
// usable desktop (the display less its panels) is brought within it, so that the
// whole window and its title bar can be reached: --scale by the largest whole
// multiple that fits, --window-size side by side, never below 320x200 or once.
// A usable size of 0 x 0 is not known: nothing is brought within it.
struct WindowSize {
  int width, height;
  bool broughtWithin = false;  // the size asked for did not fit
  int scale = 0;               // the multiple taken for --scale, else 0
};
WindowSize StartingWindowSize(const PlatformOptions& options, int usableWidth, int usableHeight);

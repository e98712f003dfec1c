// Where the 320x200 screen goes in a window of any size. The VGA's 320x200 mode
// filled a 4:3 monitor, so its pixels were 1.2 times taller than wide: the picture
// is fitted at 4:3, centred, with black borders. To stay crisp without shimmering
// it is first enlarged by whole numbers with nearest-neighbour sampling (the
// largest multiples not above the picture's size), and only the last, small step
// is smoothed.
#pragma once

struct ScreenFit {
  int x, y, width, height;  // the picture in the output, in pixels
  int scaleX, scaleY;       // the whole-number enlargement before the smooth step
};

// For an output of width x height pixels (at least 1 x 1).
ScreenFit FitScreen(int outputWidth, int outputHeight);

// The browser host beside the desktop's: what the page's program entry needs of it.
#pragma once

// A render on simulated time in the page: frames are counted from 1, Esc is pressed
// in frame escFrame (-1: never), and the program ends at frame lastFrame, leaving it
// on the canvas.
void StartPageRender(long lastFrame, long escFrame);

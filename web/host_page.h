// The browser host, a row of the host table beside the desktop's live, offline and
// headless rows (host_page.cpp).
#pragma once

// Live in the page: the page's row, the real clock from the local time of day, and
// the page's sound.
void StartPageHost();
// A render on simulated time in the page, from the time of day clockStart (seconds
// since midnight): frames are counted from 1, Esc is pressed in frame escFrame (-1:
// never), and the program ends at frame lastFrame, leaving it on the canvas.
void StartPageRender(double clockStart, long lastFrame, long escFrame);

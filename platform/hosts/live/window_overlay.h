// What the live window shows over its picture for the viewer, in the PC's 8x8 font:
// a line for a moment when the sound's level, muting, pausing or recording changes,
// a small steady mark while paused and while recording, and the key help. It is
// drawn only into the window's enlarged picture, after the picture, and never into
// the screen memory, so screenshots, recordings and offline renders (which read the
// screen memory) never hold it.
//
// Each part is an opaque box (VGA blue, white text), so drawing it again over
// itself changes nothing: the window draws it whenever the picture beneath was
// redrawn, and redraws the whole picture when the overlay itself changes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/window_picture.h"

struct OverlayContent {
  std::string notice;      // a line for a moment (top left); "" for none
  bool paused = false;     // the steady pause mark (top right)
  bool recording = false;  // the steady recording mark (top right)
  bool keyHelp = false;    // every key and what it does (the middle)
  bool Empty() const { return notice.empty() && !paused && !recording && !keyHelp; }
  bool operator==(const OverlayContent&) const = default;
};

// Draws `content` over a picture of width x height at `pixels` (XRGB8888, rows
// `pitch` pixels apart), touching no pixel outside `clip` or the picture. Returns
// the bounding box of what it covers in the picture (clipped), empty for none.
PictureArea DrawOverlay(const OverlayContent& content, std::uint32_t* pixels, int pitch, int width,
                        int height, PictureArea clip);

// The key help as lines of at most `columns` characters: a heading per group, each
// key with its effect beside it (or under it, when the columns are too few), the
// effect wrapped at spaces.
std::vector<std::string> KeyHelpLines(int columns);

// The sound's level as a notice: "volume 70%" with a bar of ten blocks.
std::string VolumeNotice(int percent);

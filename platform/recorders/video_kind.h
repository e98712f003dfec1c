// The kinds of video a recording writes, told apart by the file's name, and the
// sizes each is made at.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "recorders/video_picture.h"

enum class VideoKind { kMp4, kMkv, kWebm };

// By the file name's ending (.mp4, .mkv, .webm), in any case: nothing for other names.
std::optional<VideoKind> VideoKindOf(std::string_view path);

// Whether the kind keeps one colour sample for each 2x2 block of pixels (4:2:0), so
// that an odd factor puts two emulated pixels into some blocks.
bool HalvesColour(VideoKind kind);

// The size of a video of the kind when none is asked for: whole square pixels at
// 4:3, with even factors both ways where the colour is halved.
VideoSize DefaultVideoSize(VideoKind kind);

// The size asked for (0 by 0: none) or else the kind's own.
VideoSize VideoSizeFor(VideoKind kind, int width, int height);

// For a 4:2:0 kind at a size with an odd factor, one sentence for the user saying
// that neighbouring pixels' colours will blend and naming the even sizes nearest;
// empty when every pixel keeps its colour.
std::string BlendWarning(VideoKind kind, const VideoSize& size);

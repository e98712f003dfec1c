// What a video's frame holds. The picture layout is the screen alone, enlarged by
// whole pixels (video_picture.h). The scope layout puts the same picture, pixel for
// pixel, at the top of a frame a fifth larger each way: a tenth of the picture's
// width of black on either side of it, and under it a band a fifth of its height
// with an oscilloscope of each of the song's five voices.
//
// The frame grows by the same 6:5 both ways, so it keeps the picture's shape (4:3
// when the picture is) and the shape of its pixels. For any picture of whole
// emulated pixels (W a multiple of 320, H of 200) the margins are multiples of 32
// and the band of 40: every edge falls on an even row and column, so in a 4:2:0
// video no chroma sample of the picture reaches outside it and the picture's
// samples are exactly those of the plain video.
#pragma once
#include <string>
#include <string_view>

#include "recorders/video_picture.h"

enum class VideoLayout { kPicture, kScope };

struct VideoFrame {
  int width = 0, height = 0;  // the whole frame
  int pictureLeft = 0;        // the picture's top-left corner; it is VideoSize's size
  int pictureTop = 0;
  int bandTop = 0;  // the scopes' band, the frame's full width; 0 tall in kPicture
  int bandHeight = 0;
};

VideoFrame FrameOf(const VideoSize& picture, VideoLayout layout);

// "picture" or "scope". False with a sentence for the user in error.
bool ParseVideoLayout(std::string_view text, VideoLayout& layout, std::string& error);

// The frame of this picture in this layout within kLargestVideoSide each way. False
// with a sentence for the user in error, naming the largest picture that fits.
bool VideoFrameFits(const VideoSize& picture, VideoLayout layout, std::string& error);

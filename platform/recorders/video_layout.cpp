/*
 * Works out where the picture, its margins and the scope band lie in a video frame, and checks the
 * layout name and picture size a user gives. FrameOf alone holds the geometry: VideoFrameFits
 * measures both the wanted picture and a 320x200 one through it, so the test and the size it
 * suggests stay in step. No state is kept between calls.
 */
#include "recorders/video_layout.h"

#include "pc/display.h"

namespace {

// The scope layout's frame is the picture and a fifth of it more, each way.
constexpr int kGrowth = 5;

struct LayoutName {
  VideoLayout layout;
  std::string_view name;
};

constexpr LayoutName kLayoutNames[] = {
    {VideoLayout::kPicture, "picture"},
    {VideoLayout::kScope, "scope"},
};

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

VideoFrame FrameOf(const VideoSize& picture, VideoLayout layout) {
  VideoFrame frame;
  frame.width = picture.width;
  frame.height = picture.height;
  if (layout == VideoLayout::kScope) {
    // At 1600x1200 the margin is 160 and the band 240, which makes a frame of 1920x1440.
    const int margin = picture.width / (2 * kGrowth);
    frame.width = picture.width + 2 * margin;
    frame.pictureLeft = margin;
    frame.bandTop = picture.height;
    frame.bandHeight = picture.height / kGrowth;
    frame.height = picture.height + frame.bandHeight;
  }
  return frame;
}

bool ParseVideoLayout(std::string_view text, VideoLayout& layout, std::string& error) {
  for (const LayoutName& entry : kLayoutNames) {
    if (entry.name == text) {
      layout = entry.layout;
      return true;
    }
  }
  error =
      "--video-layout takes picture (the screen alone) or scope (the screen over the five "
      "voices' oscilloscopes), not '" +
      std::string(text) + "'";
  return false;
}

bool VideoFrameFits(const VideoSize& picture, VideoLayout layout, std::string& error) {
  const VideoFrame frame = FrameOf(picture, layout);
  if (frame.width <= kLargestVideoSide && frame.height <= kLargestVideoSide) return true;
  // The largest whole multiple of 320x200 whose frame still fits, each way.
  const VideoFrame unit = FrameOf(VideoSize{kScreenWidth, kScreenHeight}, layout);
  // In the scope layout the unit is 384x240, so 12 fit across and 20 down, and the sentence offers
  // 3840x4000. A size ParseVideoSize accepted cannot fail in the picture layout, hence the fixed
  // layout name.
  const int across = kLargestVideoSide / unit.width, down = kLargestVideoSide / unit.height;
  error = "--video-size " + SizeText(picture.width, picture.height) + " makes a frame of " +
          SizeText(frame.width, frame.height) +
          " with --video-layout scope, and a frame is at most " +
          std::to_string(kLargestVideoSide) + " pixels either way: the picture can be at most " +
          SizeText(across * kScreenWidth, down * kScreenHeight);
  return false;
}

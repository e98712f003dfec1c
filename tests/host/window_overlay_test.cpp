// What the window draws over its picture: the PC's font where it belongs, nothing
// outside its boxes, the picture or the clip, the same pixels when drawn twice, and
// a key help that holds every key of the table, wrapped to the room there is.
#include "hosts/window_overlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/host_keys.h"
#include "machine/characters.h"

namespace {

constexpr std::uint32_t kPicture = 0x123456u;  // the picture beneath, one color
constexpr std::uint32_t kOutside = 0xABCDEFu;  // memory round the picture
constexpr std::uint32_t kWhite = 0xFFFFFFu;
constexpr std::uint32_t kBlue = 0x0000AAu;
constexpr std::uint32_t kLightRed = 0xFF5555u;

// A picture of width x height inside a larger frame buffer (a border of `border`
// pixels all round), as the window's picture stands inside its frame buffer.
struct Frame {
  int width, height, border, pitch;
  std::vector<std::uint32_t> pixels;
  Frame(int w, int h, int b = 8)
      : width(w),
        height(h),
        border(b),
        pitch(w + 2 * b),
        pixels(static_cast<std::size_t>(w + 2 * b) * (h + 2 * b), kOutside) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) At(x, y) = kPicture;
  }
  std::uint32_t* Picture() { return &pixels[static_cast<std::size_t>(border) * pitch + border]; }
  std::uint32_t& At(int x, int y) {
    return pixels[static_cast<std::size_t>(y + border) * pitch + x + border];
  }
  PictureArea Draw(const OverlayContent& content, PictureArea clip) {
    return DrawOverlay(content, Picture(), pitch, width, height, clip);
  }
  PictureArea Draw(const OverlayContent& content) { return Draw(content, {0, 0, width, height}); }
};

bool Inside(const PictureArea& area, int x, int y) {
  return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

OverlayContent Everything() {
  OverlayContent content;
  content.notice = VolumeNotice(70);
  content.paused = true;
  content.recording = true;
  content.keyHelp = true;
  return content;
}

TEST(Overlay, NothingToShowTouchesNothing) {
  Frame frame(640, 480);
  const std::vector<std::uint32_t> before = frame.pixels;
  EXPECT_TRUE(frame.Draw(OverlayContent{}).Empty());
  EXPECT_EQ(frame.pixels, before);
}

// The notice's text is the PC's glyph, bit 7 leftmost and row 0 on top, each font
// pixel a whole block of the font's step (two at 720 rows), in white on the box's blue.
TEST(Overlay, TheNoticeIsThePcFontEnlargedByWholePixels) {
  struct Case {
    int height;
    int step;
  };
  for (const Case c : {Case{240, 1}, Case{720, 2}, Case{1080, 3}, Case{1200, 4}, Case{2400, 4}}) {
    SCOPED_TRACE(c.height);
    Frame frame(c.height * 4 / 3, c.height);
    OverlayContent content;
    content.notice = "Ag";
    const PictureArea area = frame.Draw(content);
    // The box stands four font pixels in from the corner and holds its text four in.
    const int origin = 4 * c.step + 4 * c.step;
    EXPECT_EQ(area.x, 4 * c.step);
    EXPECT_EQ(area.y, 4 * c.step);
    EXPECT_EQ(area.width, (2 * 8 + 8) * c.step);
    EXPECT_EQ(area.height, (8 + 8) * c.step);
    int wrong = 0;
    for (int k = 0; k < 2; ++k) {
      const Glyph& glyph = FontGlyph(static_cast<std::uint8_t>(content.notice[k]));
      for (int y = 0; y < 8 * c.step; ++y) {
        for (int x = 0; x < 8 * c.step; ++x) {
          const bool set = (glyph[y / c.step] & (0x80 >> (x / c.step))) != 0;
          wrong += frame.At(origin + 8 * c.step * k + x, origin + y) != (set ? kWhite : kBlue);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels of the glyphs off the font";
  }
}

// Whatever is shown, in a picture of any size: every pixel changed lies inside the
// area returned and inside the picture, and drawing it again changes nothing (the
// window draws it again over itself whenever the picture beneath was redrawn).
TEST(Overlay, StaysWithinItsAreaAndThePictureAndDrawsTheSameTwice) {
  OverlayContent notice;
  notice.notice = "muted (no sound)";
  OverlayContent marks;
  marks.paused = marks.recording = true;
  OverlayContent help;
  help.keyHelp = true;
  const OverlayContent contents[] = {notice, marks, help, Everything()};
  const int sizes[][2] = {{266, 200}, {320, 240}, {640, 480}, {960, 720}, {1440, 1080}, {100, 60}};
  for (const OverlayContent& content : contents) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " " + content.notice +
                   (content.paused ? " paused" : "") + (content.keyHelp ? " help" : ""));
      Frame frame(size[0], size[1]);
      const PictureArea area = frame.Draw(content);
      EXPECT_FALSE(area.Empty());
      int outsideArea = 0;
      int outsidePicture = 0;
      for (int y = -frame.border; y < frame.height + frame.border; ++y) {
        for (int x = -frame.border; x < frame.width + frame.border; ++x) {
          const bool inPicture = x >= 0 && y >= 0 && x < frame.width && y < frame.height;
          const std::uint32_t was = inPicture ? kPicture : kOutside;
          if (frame.At(x, y) == was) continue;
          outsidePicture += !inPicture;
          outsideArea += !Inside(area, x, y);
        }
      }
      EXPECT_EQ(outsidePicture, 0);
      EXPECT_EQ(outsideArea, 0);
      const std::vector<std::uint32_t> once = frame.pixels;
      frame.Draw(content);
      EXPECT_EQ(frame.pixels, once) << "drawn twice, it differs";
    }
  }
}

// Drawn within a clip (the part of a window larger than the desktop that lies on
// it), the overlay is what it is drawn whole inside the clip, and nothing outside.
TEST(Overlay, AClipCutsItExactly) {
  const OverlayContent content = Everything();
  Frame whole(1440, 1080);
  whole.Draw(content);
  const PictureArea clips[] = {{0, 0, 700, 500}, {700, 20, 740, 1060}, {30, 400, 200, 200}};
  for (const PictureArea& clip : clips) {
    Frame part(1440, 1080);
    const PictureArea area = part.Draw(content, clip);
    EXPECT_TRUE(area.Empty() || (area.x >= clip.x && area.y >= clip.y &&
                                 area.x + area.width <= clip.x + clip.width &&
                                 area.y + area.height <= clip.y + clip.height));
    int wrong = 0;
    for (int y = 0; y < 1080; ++y) {
      for (int x = 0; x < 1440; ++x) {
        wrong += part.At(x, y) != (Inside(clip, x, y) ? whole.At(x, y) : kPicture);
      }
    }
    EXPECT_EQ(wrong, 0) << "clip at " << clip.x << "," << clip.y;
  }
}

// The marks stand in the top right corner, the recording's in red left of the
// pause's; the notice in the top left.
TEST(Overlay, MarksStandTopRightTheNoticeTopLeft) {
  OverlayContent content;
  content.notice = "volume 70%";
  content.paused = content.recording = true;
  Frame frame(960, 720);
  frame.Draw(content);
  int red = 0;
  int redLeft = frame.width;
  int redRight = 0;
  int whiteRight = 0;
  int whiteLeft = frame.width;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::uint32_t c = frame.At(x, y);
      if (c == kPicture) continue;
      EXPECT_LT(y, frame.height / 8) << "only the top holds anything";
      if (c == kLightRed) {
        ++red;
        redLeft = std::min(redLeft, x);
        redRight = std::max(redRight, x);
      }
      if (c == kWhite && x > frame.width / 2) whiteRight = std::max(whiteRight, x);
      if (c == kWhite) whiteLeft = std::min(whiteLeft, x);
    }
  }
  EXPECT_GT(red, 0) << "the recording's mark is red";
  // Its four glyphs (a square and REC) each have ink: the font draws every one. At
  // 720 rows a font pixel is 2 pixels; the pause's box (one glyph) stands 8 in from
  // the right, the recording's (four) 8 left of it, each text 8 in from its box.
  constexpr int kStep = 2;
  const int pauseBox = (8 + 8) * kStep;
  const int recordBox = (4 * 8 + 8) * kStep;
  const int textLeft = frame.width - 4 * kStep - pauseBox - 4 * kStep - recordBox + 4 * kStep;
  for (int k = 0; k < 4; ++k) {
    int ink = 0;
    for (int y = 0; y < frame.height / 8; ++y) {
      for (int x = 0; x < 8 * kStep; ++x)
        ink += frame.At(textLeft + 8 * kStep * k + x, y) == kLightRed;
    }
    EXPECT_GT(ink, 0) << "glyph " << k << " of the recording's mark is blank";
  }
  EXPECT_GT(redLeft, frame.width * 3 / 4);
  EXPECT_GT(whiteRight, redRight) << "the pause's mark is right of it";
  EXPECT_LT(whiteLeft, frame.width / 8) << "the notice is at the left";
}

// Every row of the key table is in the help: its keys at the start of a line, its
// effect beside them (or under them, in a narrow box), word for word, however it
// was wrapped; no line is wider than the box.
TEST(Overlay, KeyHelpHoldsEveryKeyOfTheTableWrappedToItsWidth) {
  std::vector<KeyHelp> rows(DemoKeysHelp().begin(), DemoKeysHelp().end());
  rows.insert(rows.end(), HostKeysHelp().begin(), HostKeysHelp().end());
  for (const int columns : {120, 90, 58, 40, 30}) {
    SCOPED_TRACE(columns);
    const std::vector<std::string> lines = KeyHelpLines(columns);
    for (const std::string& line : lines) EXPECT_LE(line.size(), std::size_t(columns)) << line;
    for (const KeyHelp& row : rows) {
      const std::string keys = row.keys;
      std::size_t at = 0;
      while (at < lines.size() && lines[at].rfind(keys + "  ", 0) != 0 && lines[at] != keys) ++at;
      ASSERT_LT(at, lines.size()) << keys;
      // The effect: the rest of its line, then the lines indented under it.
      std::string effect = lines[at].substr(keys.size());
      for (std::size_t next = at + 1; next < lines.size() && lines[next].rfind("  ", 0) == 0;
           ++next) {
        effect += " " + lines[next];
      }
      std::istringstream words(effect);
      std::string joined;
      for (std::string word; words >> word;) joined += (joined.empty() ? "" : " ") + word;
      EXPECT_EQ(joined, row.effect) << keys;
    }
  }
}

// The help is drawn whole wherever it fits, in the middle; in a picture too small
// for it, cut at the bottom, still inside.
TEST(Overlay, KeyHelpStandsInTheMiddle) {
  OverlayContent content;
  content.keyHelp = true;
  for (const auto& size : {std::pair{960, 720}, std::pair{1440, 1080}, std::pair{640, 480}}) {
    Frame frame(size.first, size.second);
    const PictureArea area = frame.Draw(content);
    EXPECT_NEAR(area.x + area.width / 2.0, size.first / 2.0, 1.0);
    EXPECT_NEAR(area.y + area.height / 2.0, size.second / 2.0, 1.0);
    EXPECT_GT(area.width, size.first / 2) << "the font as large as lets it fit";
  }
}

TEST(Overlay, VolumeNoticeHasABarOfTenSteps) {
  struct Case {
    int percent;
    std::string expected;
  };
  const std::string on = "\xDB";
  const std::string off = "\xB0";
  auto bar = [&](int n) {
    std::string s;
    for (int k = 0; k < 10; ++k) s += k < n ? on : off;
    return s;
  };
  const Case cases[] = {{0, "volume 0% " + bar(0)},
                        {70, "volume 70% " + bar(7)},
                        {100, "volume 100% " + bar(10)},
                        {44, "volume 44% " + bar(4)},
                        {45, "volume 45% " + bar(5)}};
  for (const Case& c : cases) EXPECT_EQ(VolumeNotice(c.percent), c.expected) << c.percent;
}

}  // namespace

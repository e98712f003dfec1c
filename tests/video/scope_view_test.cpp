// The scope layout: the frame's size rules at every picture size, the trigger that
// holds a note still, the voices as the stems play them, and the composed frame:
// the picture exactly the plain video's, each voice's name and trace in its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <vector>

#include "pc/opl2.h"
#include "platform/recorders/scope_view_internal.h"
#include "platform/recorders/scope_voices_internal.h"
#include "recorders/video_layout.h"

namespace {

constexpr int kRate = kOplNativeRate;

// Both sides of the scope frame are 6/5 of the picture's, the left margin is a tenth of its width
// and the band a fifth of its height. For 1280x1000 that gives 1536x1200, a margin of 128 and a
// band of 200.
TEST(VideoLayout, TheScopeFrameIsTheAFifthLargerWithEveryEdgeOnAnEvenLine) {
  struct Case {
    VideoSize picture;
    int width, height, left, bandHeight;
  };
  const Case cases[] = {
      {{320, 200}, 384, 240, 32, 40},       {{960, 600}, 1152, 720, 96, 120},
      {{1600, 1200}, 1920, 1440, 160, 240}, {{3200, 2400}, 3840, 2880, 320, 480},
      {{1280, 1000}, 1536, 1200, 128, 200}, {{3840, 4000}, 4608, 4800, 384, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height));
    // The plain layout must add nothing: the frame is the picture itself, with no margin and no
    // band.
    const VideoFrame plain = FrameOf(c.picture, VideoLayout::kPicture);
    EXPECT_EQ(plain.width, c.picture.width);
    EXPECT_EQ(plain.height, c.picture.height);
    EXPECT_EQ(plain.pictureLeft, 0);
    EXPECT_EQ(plain.bandHeight, 0);

    const VideoFrame scope = FrameOf(c.picture, VideoLayout::kScope);
    EXPECT_EQ(scope.width, c.width);
    EXPECT_EQ(scope.height, c.height);
    EXPECT_EQ(scope.pictureLeft, c.left);
    EXPECT_EQ(scope.pictureTop, 0);
    EXPECT_EQ(scope.bandTop, c.picture.height);
    EXPECT_EQ(scope.bandHeight, c.bandHeight);
    // The picture centred, the band under it to the bottom, the frame the picture's shape.
    EXPECT_EQ(scope.width - scope.pictureLeft - c.picture.width, scope.pictureLeft);
    EXPECT_EQ(scope.bandTop + scope.bandHeight, scope.height);
    // Cross-multiplying compares the two shapes without division, so nothing is rounded: 384 * 200
    // and 240 * 320 are both 76800.
    EXPECT_EQ(scope.width * c.picture.height, scope.height * c.picture.width);
    // In 4:2:0 one chroma sample covers a 2x2 block of pixels. An odd edge would cut through a
    // block and mix the picture's colour with the margin's or the band's.
    for (int edge : {scope.width, scope.height, scope.pictureLeft, scope.bandTop}) {
      EXPECT_EQ(edge % 2, 0) << edge;
    }
    // The last case is the boundary: 3840x4000 makes a frame exactly 4800 high, which must still
    // be accepted.
    std::string error;
    EXPECT_TRUE(VideoFrameFits(c.picture, VideoLayout::kScope, error)) << error;
  }
}

TEST(VideoLayout, NamesAndFramesTooLargeAreRefusedInOneLine) {
  struct Case {
    std::string text;
    bool ok;
    VideoLayout layout;
  };
  const Case names[] = {
      {"picture", true, VideoLayout::kPicture},
      {"scope", true, VideoLayout::kScope},
      {"Scope", false, {}},
      {"", false, {}},
      {"scopes", false, {}},
      {"scope ", false, {}},
  };
  for (const Case& c : names) {
    SCOPED_TRACE("'" + c.text + "'");
    // An accepted name starts from kPicture, so the "scope" case passes only if the parser really
    // stores its result.
    VideoLayout layout = c.ok ? VideoLayout::kPicture : VideoLayout::kScope;
    std::string error;
    EXPECT_EQ(ParseVideoLayout(c.text, layout, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(layout, c.layout);
    } else {
      // The refused text is quoted back unchanged, so an empty name or a trailing space still
      // shows between the quotes.
      EXPECT_EQ(error,
                "--video-layout takes picture (the screen alone) or scope (the screen over the "
                "five voices' oscilloscopes), not '" +
                    c.text + "'");
    }
  }
  std::string error;
  // The limit of 4800 is inclusive and applies to the whole frame, which in this layout is just
  // the picture.
  EXPECT_TRUE(VideoFrameFits({4800, 4800}, VideoLayout::kPicture, error));
  // One side over the limit is enough to refuse: 4160 * 6 / 5 is 4992, while the height of 2880
  // would fit. The next refusal is the reverse, with a narrow frame of 384 and a height of 5040.
  EXPECT_FALSE(VideoFrameFits({4160, 2400}, VideoLayout::kScope, error));
  EXPECT_EQ(error,
            "--video-size 4160x2400 makes a frame of 4992x2880 with --video-layout scope, and a "
            "frame is at most 4800 pixels either way: the picture can be at most 3840x4000");
  EXPECT_FALSE(VideoFrameFits({320, 4200}, VideoLayout::kScope, error));
  EXPECT_NE(error.find("4200 makes a frame of 384x5040"), std::string::npos) << error;
}

// A note of `hertz` with two rising zero crossings in each period, from sample
// `from` of its own timeline on.
std::vector<std::int16_t> Note(double hertz, std::int64_t from, std::size_t count) {
  std::vector<std::int16_t> sound(count);
  for (std::size_t k = 0; k < count; ++k) {
    // The phase counts from the note's own start, not the window's, so windows taken at different
    // `from` values are cuts of one unbroken wave. The two amplitudes add up to at most 3500, well
    // inside 16 bits.
    const double phase = 2 * std::numbers::pi * hertz * static_cast<double>(from + k) / kRate;
    sound[k] = static_cast<std::int16_t>(
        std::lround(2000 * std::sin(phase) + 1500 * std::sin(2 * phase + 0.3)));
  }
  return sound;
}

// Finding a rising crossing is not enough, since this wave has two in each period. The test maps
// each start to its position within the period and requires all twelve pictures to agree on it.
TEST(ScopeTrigger, AHeldNoteStartsItsTraceAtTheSamePointOfItsWaveInEveryPicture) {
  // Pictures two clock ticks apart, for low, middle and high notes whose periods are
  // no whole number of samples.
  const double picture = 2 * 65536 / 1193182.0 * kRate;
  for (double hertz : {73.4, 220.0, 587.3, 1046.5}) {
    SCOPED_TRACE(hertz);
    const double period = kRate / hertz;
    std::set<long> phases;
    for (int n = 0; n < 12; ++n) {
      // Each window begins about 0.11 seconds after the one before, cut down to a whole sample, so
      // the wave enters each at a different phase.
      const auto from = static_cast<std::int64_t>(n * picture);
      const std::vector<std::int16_t> sound = Note(hertz, from, 5000);
      const int start = TriggerPoint(sound);
      // These two must stop the test on failure: the sample before `start` is read next, and a
      // whole trace has to fit in the window after it.
      ASSERT_GT(start, 0);
      ASSERT_LT(start + kTraceSamples, 5000);
      EXPECT_LT(sound[start - 1], 0);
      EXPECT_GE(sound[start], 0);
      // Adding `from` turns the window's index into a position on the note's timeline, and the
      // remainder by the period is where in the wave the trace begins.
      const double at = std::fmod(static_cast<double>(from + start), period);
      // Within a sample of the same point (the same, or one either side of it).
      phases.insert(std::lround(at) % std::lround(period));
    }
    // The set is sorted, so last minus first is the whole spread in samples. A trigger that
    // switched between the wave's two crossings would spread much further than 2.
    EXPECT_LE(*phases.rbegin() - *phases.begin(), 2) << "the trace wanders over its wave";
  }
}

// None of these inputs goes from a negative sample to one at or above zero, so the answer falls
// back to 0. The empty input and the single sample also check that no neighbour is needed.
TEST(ScopeTrigger, SilenceAndSoundOnOneSideStartWhereTheyAre) {
  EXPECT_EQ(TriggerPoint(std::vector<std::int16_t>(3000, 0)), 0);
  EXPECT_EQ(TriggerPoint(std::vector<std::int16_t>(3000, 250)), 0);
  EXPECT_EQ(TriggerPoint(std::vector<std::int16_t>(3000, -250)), 0);
  EXPECT_EQ(TriggerPoint({}), 0);
  EXPECT_EQ(TriggerPoint(std::vector<std::int16_t>{-5}), 0);
}

// A voice keyed on at a known time: the sound is that voice's alone, and starts there.
TEST(ScopeVoices, EachVoiceHearsItsOwnChannelFromTheTimeOfItsWrites) {
  ChipSnapshot chip;
  chip.backend = "nuked";
  // The voices' timeline begins here, so sample 0 of From(10.0) is the sound at time 10.0.
  chip.time = 10.0;
  ScopeVoices voices(chip);
  constexpr int kChannel = 2;  // operators in slots 2 and 5
  const double keyOn = 10.05;
  // The writes are in time order. Everything that shapes the note is set at 10.0 and only the
  // key-on comes later, so sound before 10.05 would mean that write was applied too early. Slot 2
  // is at full attenuation, leaving slot 5 to be heard.
  const TimedWrite note[] = {
      {10.0, kOplCharacter + 2, kOplSustaining | 1},
      {10.0, kOplCharacter + 5, kOplSustaining | 1},
      {10.0, kOplLevel + 2, 0x3F},
      {10.0, kOplLevel + 5, 0x00},
      {10.0, kOplAttackDecay + 2, 0xF0},
      {10.0, kOplAttackDecay + 5, 0xF0},
      {10.0, kOplSustainRelease + 2, 0x0F},
      {10.0, kOplSustainRelease + 5, 0x0F},
      {10.0, kOplFeedback + kChannel, 0x00},
      {10.0, kOplFrequency + kChannel, 0x44},
      {keyOn, kOplKeyBlock + kChannel, 0x20 | (4 << 2) | 1},
  };
  voices.Play(note, 10.2);
  const VoiceSounds sounds = voices.From(10.0);
  // Samples of 8 or less either way count as silence, so a small resting offset is not taken for
  // the note. The result is -1 when nothing is louder.
  const auto firstSound = [](std::span<const std::int16_t> s) {
    for (std::size_t k = 0; k < s.size(); ++k) {
      if (std::abs(s[k]) > 8) return static_cast<long>(k);
    }
    return -1L;
  };
  for (int k = 0; k < kVoiceCount; ++k) {
    SCOPED_TRACE(k);
    // Silent voices must also deliver the full 0.2 seconds. One sample of slack allows for
    // rounding times to samples.
    EXPECT_NEAR(static_cast<double>(sounds[k].size()), 0.2 * kRate, 1);
    if (k == kChannel) {
      const long at = firstSound(sounds[k]);
      // A voice that never sounds gives -1 and fails here too. The 200 samples allowed below leave
      // the attack about 4 ms to pass the threshold.
      EXPECT_GE(at, std::lround(0.05 * kRate));
      EXPECT_LT(at, std::lround(0.05 * kRate) + 200) << "the note starts at its key-on";
    } else {
      EXPECT_EQ(firstSound(sounds[k]), -1) << "another voice's note";
    }
  }
  // What is kept is found by its time, before the samples before it are dropped
  // and after.
  const std::vector<std::int16_t> later(sounds[kChannel].begin() + 4972, sounds[kChannel].end());
  // The offset of 4972 samples is the 0.1 seconds from 10.0 to 10.1. `later` is a copy because the
  // sounds are views into storage that DropBefore may change, and the same stretch must come back
  // on both passes.
  for (bool dropped : {false, true}) {
    if (dropped) voices.DropBefore(10.1);
    const VoiceSounds from = voices.From(10.1);
    EXPECT_EQ(std::vector<std::int16_t>(from[kChannel].begin(), from[kChannel].end()), later);
  }
}

// A screen in which neighbouring pixels differ, in the demo's default palette
// registers for the voices' colours and others besides.
ScreenPicture Busy() {
  ScreenPicture picture{};
  // Entry 0 stays black. Every other entry has a blue of at least 1 and differs from all the rest,
  // so a colour found in a frame points to one palette index. All values stay within the DAC's 0
  // to 63.
  for (int k = 1; k < 256; ++k) {
    picture.palette[3 * k] = static_cast<std::uint8_t>(k & 63);
    picture.palette[3 * k + 1] = static_cast<std::uint8_t>((k * 7) & 63);
    picture.palette[3 * k + 2] = static_cast<std::uint8_t>((k >> 2) | 1);
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Indices run from 1 to 255, so no pixel of the picture has the margin's colour 0. The first
      // pixel is 1, its right neighbour 4 and the one below it 18, which makes a shift of one
      // pixel in either direction show.
      picture.pixels[y * 320 + x] = static_cast<std::uint8_t>(1 + (x * 3 + y * 17) % 255);
    }
  }
  return picture;
}

// An RGB frame whose rows are 8 bytes longer than their pixels, filled with 0xAA so that a write
// into the padding can be seen. The members initialise one another in declaration order: the frame
// needs the size, the stride the frame, and the pixels both.
struct Rgb {
  VideoSize size;
  VideoFrame frame;
  int stride;
  std::vector<std::uint8_t> pixels;
  explicit Rgb(VideoSize s, VideoLayout layout)
      : size(s),
        frame(FrameOf(s, layout)),
        stride(frame.width * 3 + 8),
        pixels(static_cast<std::size_t>(stride) * frame.height, 0xAA) {}
  const std::uint8_t* At(int x, int y) const {
    return &pixels[static_cast<std::size_t>(y) * stride + 3 * x];
  }
};

// Palette registers hold 6-bit levels while frames hold bytes, so they are scaled before being
// compared with pixels.
std::array<std::uint8_t, 3> Colour(const ScreenPicture& picture, int index) {
  return {ScaleDacToByte(picture.palette[3 * index]),
          ScaleDacToByte(picture.palette[3 * index + 1]),
          ScaleDacToByte(picture.palette[3 * index + 2])};
}

// A voice silent for the whole trace, one that sounds, and one with no sound at all
// (a recording's very end).
struct Voices {
  std::vector<std::int16_t> silent = std::vector<std::int16_t>(5000, 0);
  std::vector<std::int16_t> note = Note(220, 0, 5000);
  // These are views of the two vectors above, so they must be declared after them, and a copy of
  // this struct would still point into the original. Voices 1 and 3 sound, 0 and 4 are silent, and
  // 2 has no samples.
  VoiceSounds sounds{silent, note, {}, note, silent};
};

TEST(ScopeFrame, ThePictureIsThePlainVideosAndTheMarginsTheScreensBlack) {
  const ScreenPicture picture = Busy();
  const Voices voices;
  std::vector<std::uint8_t> band;
  for (const VideoSize size : {VideoSize{1600, 1200}, VideoSize{960, 600}, VideoSize{640, 400}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Rgb plain(size, VideoLayout::kPicture), scope(size, VideoLayout::kScope);
    ScaleToRgb(picture, size, plain.pixels.data(), plain.stride);
    ComposeScopeFrameRgb(picture, size, voices.sounds, band, scope.pixels.data(), scope.stride);
    long different = 0, notBlack = 0;
    const std::array<std::uint8_t, 3> black = Colour(picture, 0);
    for (int y = 0; y < size.height; ++y) {
      // Whole rows are compared and counted, so a broken picture gives one failure with a number
      // instead of one for each row.
      different +=
          std::memcmp(plain.At(0, y), scope.At(scope.frame.pictureLeft, y), 3 * size.width) != 0;
      // The outer and inner column of each margin: for a 960 wide picture these are 0, 95, 1056
      // and 1151. The inner ones catch a picture drawn one pixel too wide.
      for (int x : {0, scope.frame.pictureLeft - 1, scope.frame.pictureLeft + size.width,
                    scope.frame.width - 1}) {
        notBlack += std::memcmp(scope.At(x, y), black.data(), 3) != 0;
      }
      EXPECT_EQ(scope.At(scope.frame.width, y)[0], 0xAA) << "the row's padding is left alone";
    }
    EXPECT_EQ(different, 0) << "rows of the picture that differ from the plain video's";
    EXPECT_EQ(notBlack, 0);
  }
}

struct Planes {
  VideoFrame frame;
  std::vector<std::uint8_t> y, cb, cr;
  Planes(VideoSize size, VideoLayout layout)
      : frame(FrameOf(size, layout)),
        y(static_cast<std::size_t>(frame.width) * frame.height),
        cb(y.size() / 4),
        cr(y.size() / 4) {}
  std::uint8_t* data[3] = {};
  int stride[3] = {};
  // Must run before the planes are handed to a scaler, as the pointers are null until then. They
  // refer to this object's own vectors, so a copy needs its own call.
  void Point() {
    data[0] = y.data(), data[1] = cb.data(), data[2] = cr.data();
    stride[0] = frame.width, stride[1] = stride[2] = frame.width / 2;
  }
};

TEST(ScopeFrame, In420ThePicturesSamplesAreThePlainVideosToo) {
  const ScreenPicture picture = Busy();
  const Voices voices;
  std::vector<std::uint8_t> band;
  // Odd and even factors: with either, no chroma sample strays over the picture's edge.
  for (const VideoSize size : {VideoSize{960, 600}, VideoSize{3200, 2400}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Planes plain(size, VideoLayout::kPicture), scope(size, VideoLayout::kScope);
    plain.Point();
    scope.Point();
    ScaleToYuv420(picture, size, plain.data, plain.stride);
    ComposeScopeFrameYuv420(picture, size, voices.sounds, band, scope.data, scope.stride);
    long different = 0;
    const int left = scope.frame.pictureLeft;
    for (int row = 0; row < size.height; ++row) {
      different += std::memcmp(&plain.y[static_cast<std::size_t>(row) * size.width],
                               &scope.y[static_cast<std::size_t>(row) * scope.frame.width + left],
                               size.width) != 0;
    }
    for (int row = 0; row < size.height / 2; ++row) {
      // Chroma planes have half the rows, half the stride and half the left margin. At 960x600,
      // 480 samples are compared from column 48 of rows 576 long.
      for (auto [from, to] : {std::pair{&plain.cb, &scope.cb}, std::pair{&plain.cr, &scope.cr}}) {
        different +=
            std::memcmp(&(*from)[static_cast<std::size_t>(row) * size.width / 2],
                        &(*to)[static_cast<std::size_t>(row) * scope.frame.width / 2 + left / 2],
                        size.width / 2) != 0;
      }
    }
    EXPECT_EQ(different, 0) << "rows of a plane that differ from the plain video's";
    // The margin beside the picture is black, at studio range.
    EXPECT_EQ(scope.y[static_cast<std::size_t>(size.height / 2) * scope.frame.width], 16);
    // 128 is chroma's neutral value. Chroma row height / 4 lies halfway down the picture, beside
    // the luma row checked above.
    EXPECT_EQ(scope.cb[static_cast<std::size_t>(size.height / 4) * scope.frame.width / 2], 128);
  }
}

// The rows of voice k's box, under its name, where its colour stands.
std::set<int> TraceRows(const Rgb& frame, const ScreenPicture& picture, int k) {
  const std::array<std::uint8_t, 3> colour = Colour(picture, kVoiceColours[k]);
  std::set<int> rows;
  // Dividing after multiplying makes each box end where the next begins, even when the width is no
  // multiple of five: at 1152 the first edges are 0, 230 and 460.
  const int left = k * frame.frame.width / kVoiceCount;
  const int right = (k + 1) * frame.frame.width / kVoiceCount;
  // The name takes the top of the box in this same colour, so the search starts 11 screen rows
  // down to see the trace alone.
  for (int y = frame.frame.bandTop + 11 * frame.size.ScaleY(); y < frame.frame.height; ++y) {
    for (int x = left; x < right; ++x) {
      if (std::memcmp(frame.At(x, y), colour.data(), 3) == 0) {
        rows.insert(y);
        break;
      }
    }
  }
  return rows;
}

// How many pixels of the colour of voice `colourOf` stand in voice k's box.
long PixelsOf(const Rgb& frame, const ScreenPicture& picture, int k, int colourOf, int top,
              int bottom) {
  const std::array<std::uint8_t, 3> colour = Colour(picture, kVoiceColours[colourOf]);
  long count = 0;
  // `top` and `bottom` are frame pixels below the band's top, with `bottom` itself left out.
  for (int y = frame.frame.bandTop + top; y < frame.frame.bandTop + bottom; ++y) {
    for (int x = k * frame.frame.width / kVoiceCount; x < (k + 1) * frame.frame.width / kVoiceCount;
         ++x) {
      count += std::memcmp(frame.At(x, y), colour.data(), 3) == 0;
    }
  }
  return count;
}

TEST(ScopeFrame, ASilentVoiceIsAFlatLineAndASoundingOneIsNot) {
  ScreenPicture picture = Busy();
  const Voices voices;
  std::vector<std::uint8_t> band;
  for (const VideoSize size : {VideoSize{1600, 1200}, VideoSize{3200, 2400}, VideoSize{320, 200}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    Rgb scope(size, VideoLayout::kScope);
    ComposeScopeFrameRgb(picture, size, voices.sounds, band, scope.pixels.data(), scope.stride);
    const int sy = size.ScaleY();
    // The line's thickness grows with the scale but never falls to nothing: 2 at a scale of 6, 4
    // at 12, and 1 at a scale of 1, where the division gives 0.
    const int thick = std::max(1, sy / 3);
    const int middle = scope.frame.bandTop + 25 * sy;
    for (int k = 0; k < kVoiceCount; ++k) {
      SCOPED_TRACE("voice " + std::to_string(k));
      const std::set<int> rows = TraceRows(scope, picture, k);
      // Reading the first and last row of an empty set would be undefined, so this has to stop the
      // test.
      ASSERT_FALSE(rows.empty()) << "no trace";
      const int span = *rows.rbegin() - *rows.begin() + 1;
      // Sounding voices are recognised by viewing the same vector as `note`. The voice with no
      // samples therefore takes the other branch and must be drawn as a flat line too.
      if (voices.sounds[k].data() == voices.note.data()) {
        // Peaks near 3000 of 4096 reach most of the way to the box's edges.
        EXPECT_GT(span, 12 * sy) << "a sounding voice drawn flat";
        // The box has 29 screen rows below the name, so this bound keeps a loud trace from filling
        // it completely. At 1600x1200 the span must be over 72 and at most 168.
        EXPECT_LE(span, 28 * sy);
      } else {
        EXPECT_EQ(span, thick) << "a silent voice's line is not flat";
        // Together these two hold the line to the middle with room for its thickness. At 1600x1200
        // the middle is row 1350, so the line must start no lower than that and end no higher than
        // 1348.
        EXPECT_LE(*rows.begin(), middle);
        EXPECT_GE(*rows.rbegin(), middle - thick);
        // And it runs the width of its box.
        EXPECT_GT(PixelsOf(scope, picture, k, k, 11 * sy, 40 * sy),
                  static_cast<long>(thick) * scope.frame.width / kVoiceCount / 2);
      }
      // Its name above, in its colour, and nothing of another voice's colour in its box.
      EXPECT_GT(PixelsOf(scope, picture, k, k, 2 * sy, 10 * sy), 0) << "no name";
      // The whole height of the band is searched, so a name or a trace that runs over into a
      // neighbour's box is caught as well.
      for (int other = 0; other < kVoiceCount; ++other) {
        if (other != k) {
          EXPECT_EQ(PixelsOf(scope, picture, k, other, 0, 40 * sy), 0) << other;
        }
      }
    }
  }
}

}  // namespace

// The command line: what each option sets, and a sentence for each mistake.
#include "hosts/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Accepted {
  std::vector<std::string> args;
  PlatformOptions expected;
};

PlatformOptions With(void (*change)(PlatformOptions&)) {
  PlatformOptions options;
  change(options);
  return options;
}

TEST(Options, AcceptedCommandLines) {
  const Accepted cases[] = {
      {{}, PlatformOptions()},
      {{"--window"}, With([](PlatformOptions& o) { o.window = true; })},
      {{"--opl", "woody"}, With([](PlatformOptions& o) { o.opl = "woody"; })},
      {{"--opl=none"}, With([](PlatformOptions& o) { o.opl = "none"; })},
      {{"--output", "f/%05d.png", "--output=a.wav", "--output", "b.vgm"},
       With([](PlatformOptions& o) {
         o.outputs = {"f/%05d.png", "a.wav", "b.vgm"};
       })},
      {{"--output", "a.wav", "--frames", "1"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.frames = 1;
       })},
      {{"--output", "a.wav", "--frames", "40", "--esc-at", "40"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.frames = 40;
         o.escAt = 40;
       })},
      {{"--output", "a.wav", "--frames=10", "--frames", "12"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.frames = 12;  // the last one counts
       })},
      {{"--output", "a.wav", "--esc-at", "1"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.escAt = 1;
       })},
      {{"--clock", "23:59:59", "--output", "a.wav"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.clockStart = 23 * 3600 + 59 * 60 + 59;
       })},
      {{"--output", "a.wav", "--clock=00:00:00"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.clockStart = 0;
       })},
      {{"--output", "a.MKV", "--video-size", "960x600", "--video-fps=30", "--quiet"},
       With([](PlatformOptions& o) {
         o.outputs = {"a.MKV"};
         o.videoWidth = 960;
         o.videoHeight = 600;
         o.videoFps = 30;
         o.quiet = true;
       })},
      // In the window they shape recordings.
      {{"--video-size=3200x2400", "--capture-dir", "shots"}, With([](PlatformOptions& o) {
         o.videoWidth = 3200;
         o.videoHeight = 2400;
         o.captureDir = "shots";
       })},
  };
  for (const Accepted& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    ParsedOptions parsed = ParseOptions(c.args);
    ASSERT_EQ(parsed.verdict, OptionsVerdict::kRun) << parsed.error;
    EXPECT_EQ(parsed.options.window, c.expected.window);
    EXPECT_EQ(parsed.options.outputs, c.expected.outputs);
    EXPECT_EQ(parsed.options.frames, c.expected.frames);
    EXPECT_EQ(parsed.options.escAt, c.expected.escAt);
    EXPECT_EQ(parsed.options.clockStart, c.expected.clockStart);
    EXPECT_EQ(parsed.options.opl, c.expected.opl);
    EXPECT_EQ(parsed.options.videoWidth, c.expected.videoWidth);
    EXPECT_EQ(parsed.options.videoHeight, c.expected.videoHeight);
    EXPECT_EQ(parsed.options.videoFps, c.expected.videoFps);
    EXPECT_EQ(parsed.options.quiet, c.expected.quiet);
    EXPECT_EQ(parsed.options.captureDir, c.expected.captureDir);
  }
}

TEST(Options, DefaultRenderIsPhaseOneAndOnePassOfMessageTwo) {
  PlatformOptions options;
  EXPECT_FALSE(options.offline());
  EXPECT_EQ(options.framesToRender(), 2232);
  options.frames = 5;
  EXPECT_EQ(options.framesToRender(), 5);
}

TEST(Options, HelpAndVersionActAtOnce) {
  EXPECT_EQ(ParseOptions({"--help"}).verdict, OptionsVerdict::kHelp);
  EXPECT_EQ(ParseOptions({"--version"}).verdict, OptionsVerdict::kVersion);
  // Before a later mistake is even looked at.
  EXPECT_EQ(ParseOptions({"--help", "--bogus"}).verdict, OptionsVerdict::kHelp);
}

TEST(Options, MistakesAreNamed) {
  struct Rejected {
    std::vector<std::string> args;
    std::string error;
  };
  const Rejected cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-w"}, "unexpected argument '-w'"},
      {{"--"}, "unexpected argument '--'"},  // the program takes no arguments to end options for
      {{"demo.exe"}, "unexpected argument 'demo.exe'"},
      {{"--window=yes"}, "--window takes no value"},
      {{"--output"}, "--output needs a value"},
      {{"--output="}, "--output needs a file name"},
      {{"--opl"}, "--opl needs a value"},
      {{"--output", "a.wav", "--frames", "ten"},
       "--frames takes a whole number of frames, not 'ten'"},
      {{"--output", "a.wav", "--frames", "-3"},
       "--frames takes a whole number of frames, not '-3'"},
      {{"--output", "a.wav", "--frames", "7x"},
       "--frames takes a whole number of frames, not '7x'"},
      {{"--output", "a.wav", "--frames", "99999999999999999999"},
       "--frames takes a whole number of frames, not '99999999999999999999'"},
      {{"--output", "a.wav", "--esc-at", "0"}, "--esc-at takes a frame number from 1 on, not '0'"},
      {{"--output", "a.wav", "--frames", "0"}, "--frames 0 would render nothing; give 1 or more"},
      // Esc in a frame that is never rendered.
      {{"--output", "a.wav", "--frames", "40", "--esc-at", "41"},
       "--esc-at 41 is past the last frame, 40 of --frames"},
      {{"--output", "a.wav", "--esc-at", "2233"},
       "--esc-at 2233 is past the last frame, 2232 by default"},
      {{"--output", "a.wav", "--clock", "24:00:00"},
       "--clock takes a time of day as HH:MM:SS, not '24:00:00'"},
      {{"--output", "a.wav", "--clock", "12:60:00"},
       "--clock takes a time of day as HH:MM:SS, not '12:60:00'"},
      {{"--output", "a.wav", "--clock", "9:00:00"},
       "--clock takes a time of day as HH:MM:SS, not '9:00:00'"},
      {{"--output", "a.wav", "--clock", "12-00-00"},
       "--clock takes a time of day as HH:MM:SS, not '12-00-00'"},
      {{"--frames", "10"}, "--frames only applies to an offline render (--output)"},
      {{"--esc-at", "3"}, "--esc-at only applies to an offline render (--output)"},
      {{"--clock", "01:00:00"}, "--clock only applies to an offline render (--output)"},
      {{"--window", "--output", "a.wav"},
       "--window does not apply to an offline render (--output)"},
      {{"--video-size", "1280x960"},
       "--video-size 1280x960: every emulated pixel must become whole pixels, so the width "
       "must be a multiple of 320 and the height of 200 (1600x1200, 960x600, 2240x1800...); "
       "the picture is always shown at 4:3"},
      {{"--video-fps", "0"},
       "--video-fps takes a whole number of frames a second from 1 to 240, "
       "not '0'"},
      {{"--video-fps", "29.97"},
       "--video-fps takes a whole number of frames a second from 1 to 240, not '29.97'"},
      {{"--output", "a.wav", "--video-fps", "30"},
       "--video-fps only applies to a video (--output NAME.mp4, .mkv or .webm) or to "
       "recordings from the window"},
      {{"--output", "a.png", "--video-size", "960x600"},
       "--video-size only applies to a video (--output NAME.mp4, .mkv or .webm) or to "
       "recordings from the window"},
      {{"--output", "a.mp4", "--capture-dir", "shots"},
       "--capture-dir only applies to the window; an offline render writes its --output"},
      {{"--quiet=yes"}, "--quiet takes no value"},
  };
  for (const Rejected& c : cases) {
    ParsedOptions parsed = ParseOptions(c.args);
    EXPECT_EQ(parsed.verdict, OptionsVerdict::kError) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(Options, UsageListsEveryOptionAndEmulator) {
  std::string usage = UsageText("alpha, beta");
  for (const char* word :
       {"--window", "--output",      "--frames",    "--clock",     "--esc-at",     "--opl",
        "--help",   "--version",     "alpha, beta", "%05d.png",    ".wav",         ".vgm",
        ".mp4",     ".mkv",          ".webm",       "voice%d.wav", "--video-size", "--video-fps",
        "--quiet",  "--capture-dir", "F12",         "PrintScreen", "Ctrl+F6",      "Ctrl+Alt+F5"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace

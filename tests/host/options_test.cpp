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
  };
  for (const Rejected& c : cases) {
    ParsedOptions parsed = ParseOptions(c.args);
    EXPECT_EQ(parsed.verdict, OptionsVerdict::kError) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(Options, UsageListsEveryOptionAndEmulator) {
  std::string usage = UsageText("alpha, beta");
  for (const char* word : {"--window", "--output", "--frames", "--clock", "--esc-at", "--opl",
                           "--help", "--version", "alpha, beta", "%05d.png", ".wav", ".vgm"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

}  // namespace

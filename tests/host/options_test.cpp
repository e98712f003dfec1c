// The command line: what each option sets, and a sentence for each mistake.
#include "hosts/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/host_keys.h"

namespace {

// A command line that must be taken, with the complete options it should give, defaults included.
struct Accepted {
  std::vector<std::string> args;
  PlatformOptions expected;
};

// Starts from the defaults, so a row states just what its arguments change, and a side effect on
// another compared option fails the row. The parameter is a plain function pointer: the lambdas
// passed in convert to it because they capture nothing.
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
         // Outputs add up in the order given, whereas a repeated --frames replaces the earlier
         // value. Both spellings, "--output NAME" and "--output=NAME", may be mixed.
         o.outputs = {"f/%05d.png", "a.wav", "b.vgm"};
       })},
      {{"--output", "a.wav", "--frames", "1"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.frames = 1;
       })},
      {{"--output", "a.wav", "--frames", "40", "--esc-at", "40"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.frames = 40;
         // Esc in the last frame is still accepted; one frame later is among the mistakes below.
         o.escAt = 40;
       })},
      {{"--output", "a.wav", "--frames=10", "--frames", "12"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.frames = 12;  // the last one counts
       })},
      {{"--output", "a.wav", "--esc-at", "1"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         // Without --frames the limit is the default length of 2232 frames, so frame 1 is well
         // inside it.
         o.escAt = 1;
       })},
      {{"--clock", "23:59:59", "--output", "a.wav"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         // Seconds since midnight: 82800 + 3540 + 59 = 86399, the last second of the day.
         o.clockStart = 23 * 3600 + 59 * 60 + 59;
         o.clockGiven = true;
       })},
      {{"--output", "a.wav", "--clock=00:00:00"}, With([](PlatformOptions& o) {
         o.outputs = {"a.wav"};
         o.clockStart = 0;
         // Midnight is zero seconds, so the flag records that a time was given even when the
         // number is 0.
         o.clockGiven = true;
       })},
      {{"--output", "a.MKV", "--video-size", "960x600", "--video-fps=30", "--quiet"},
       With([](PlatformOptions& o) {
         o.outputs = {"a.MKV"};
         // The size must be whole multiples of the emulated 320x200 picture; 960x600 is three
         // times both ways. The upper-case .MKV still counts as a video, or the --video options
         // would be refused.
         o.videoWidth = 960;
         o.videoHeight = 600;
         o.videoFps = 30;
         o.quiet = true;
       })},
      {{"--video-layout", "scope", "--output", "a.webm", "--video-size", "3840x4000"},
       With([](PlatformOptions& o) {
         o.outputs = {"a.webm"};
         o.videoLayout = VideoLayout::kScope;
         o.videoWidth = 3840;
         // The largest picture the scope layout allows. Its frame is 1.2 times the picture each
         // way, so 3840x4000 becomes 4608x4800, and 4800 is the limit. The next width, 4160, would
         // give 4992.
         o.videoHeight = 4000;
       })},
      {{"--video-layout=scope", "--video-layout", "picture", "--video-size", "4800x4800"},
       With([](PlatformOptions& o) {
         // Fits because the last --video-layout counts: with the picture layout the frame is the
         // picture itself, 4800 each way. Judged by the earlier scope it would be 5760 and
         // refused, so the size has to be checked after the whole command line is read.
         o.videoWidth = 4800;
         o.videoHeight = 4800;
       })},
      // In the window they shape recordings.
      {{"--video-size=3200x2400", "--capture-dir", "shots"}, With([](PlatformOptions& o) {
         // Neither --video-size nor --capture-dir turns on the window option, unlike --scale and
         // --window-size below.
         o.videoWidth = 3200;
         o.videoHeight = 2400;
         o.captureDir = "shots";
       })},
      // A size asked for is a window's size; the last of --scale and --window-size counts.
      {{"--scale", "2"}, With([](PlatformOptions& o) {
         o.window = true;
         o.scale = 2;
       })},
      {{"--window-size=1000x750"}, With([](PlatformOptions& o) {
         o.window = true;
         o.windowWidth = 1000;
         o.windowHeight = 750;
       })},
      {{"--window-size", "320x200", "--scale", "3"}, With([](PlatformOptions& o) {
         o.window = true;
         // The earlier 320x200 is dropped: width and height are expected back at their defaults,
         // not kept beside the scale.
         o.scale = 3;
       })},
      {{"--scale", "3", "--window-size", "16384x16384"}, With([](PlatformOptions& o) {
         o.window = true;
         // The reverse case: the size comes last, so the scale returns to its default. 16384 is
         // the largest side accepted.
         o.windowWidth = o.windowHeight = 16384;
       })},
      {{"--pixel-perfect", "--square-pixels", "--crt"}, With([](PlatformOptions& o) {
         o.pixelPerfect = true;
         o.shape = PictureShape::kSquarePixels;
         o.crt = true;
       })},
      {{"--volume", "0"}, With([](PlatformOptions& o) { o.volume = 0; })},
      {{"--display", "1", "--window"}, With([](PlatformOptions& o) {
         o.display = 1;
         o.window = true;
       })},
      {{"--volume=100", "--opl", "mame"}, With([](PlatformOptions& o) { o.opl = "mame"; })},
      {{"--start-at", "phase2"}, With([](PlatformOptions& o) { o.startAt = 574; })},
      {{"--start-at=1"}, With([](PlatformOptions& o) { o.startAt = 1; })},
      // The window takes a time of day with a start: the frames skipped are a render's.
      {{"--clock", "23:59:50", "--start-at", "100000"}, With([](PlatformOptions& o) {
         // The highest frame --start-at takes; 100001 is refused below.
         o.startAt = 100000;
         o.clockStart = 23 * 3600 + 59 * 60 + 50;
         o.clockGiven = true;
       })},
      {{"--no-osd"}, With([](PlatformOptions& o) { o.osd = false; })},
      {{"--reset-window", "--window"}, With([](PlatformOptions& o) {
         o.resetWindow = true;
         o.window = true;
       })},
  };
  for (const Accepted& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    // Puts the row's arguments into each failure message, as the comparisons below would otherwise
    // not tell which command line they belong to.
    SCOPED_TRACE(shown);
    ParsedOptions parsed = ParseOptions(c.args);
    // Ends the test at a refused command line and prints the parser's message, since comparing its
    // options would say nothing useful.
    ASSERT_EQ(parsed.verdict, OptionsVerdict::kRun) << parsed.error;
    // The options are compared field by field, so a field added to PlatformOptions goes unchecked
    // until it has a line here.
    EXPECT_EQ(parsed.options.window, c.expected.window);
    EXPECT_EQ(parsed.options.outputs, c.expected.outputs);
    EXPECT_EQ(parsed.options.frames, c.expected.frames);
    EXPECT_EQ(parsed.options.escAt, c.expected.escAt);
    EXPECT_EQ(parsed.options.clockStart, c.expected.clockStart);
    EXPECT_EQ(parsed.options.clockGiven, c.expected.clockGiven);
    EXPECT_EQ(parsed.options.startAt, c.expected.startAt);
    EXPECT_EQ(parsed.options.opl, c.expected.opl);
    EXPECT_EQ(parsed.options.videoWidth, c.expected.videoWidth);
    EXPECT_EQ(parsed.options.videoHeight, c.expected.videoHeight);
    EXPECT_EQ(parsed.options.videoFps, c.expected.videoFps);
    EXPECT_EQ(parsed.options.videoLayout, c.expected.videoLayout);
    EXPECT_EQ(parsed.options.quiet, c.expected.quiet);
    EXPECT_EQ(parsed.options.captureDir, c.expected.captureDir);
    EXPECT_EQ(parsed.options.scale, c.expected.scale);
    EXPECT_EQ(parsed.options.windowWidth, c.expected.windowWidth);
    EXPECT_EQ(parsed.options.windowHeight, c.expected.windowHeight);
    EXPECT_EQ(parsed.options.pixelPerfect, c.expected.pixelPerfect);
    EXPECT_EQ(parsed.options.shape, c.expected.shape);
    EXPECT_EQ(parsed.options.crt, c.expected.crt);
    EXPECT_EQ(parsed.options.volume, c.expected.volume);
    EXPECT_EQ(parsed.options.display, c.expected.display);
    EXPECT_EQ(parsed.options.osd, c.expected.osd);
    EXPECT_EQ(parsed.options.resetWindow, c.expected.resetWindow);
  }
}

// With no outputs the options are not offline, yet framesToRender() still gives the default
// length, 2232; a --frames value replaces it. The message for a late --esc-at quotes the same
// number, so the two change together.
TEST(Options, DefaultRenderIsPhaseOneAndOnePassOfMessageTwo) {
  PlatformOptions options;
  EXPECT_FALSE(options.offline());
  EXPECT_EQ(options.framesToRender(), 2232);
  options.frames = 5;
  EXPECT_EQ(options.framesToRender(), 5);
}

// The first of these options ends the parsing: in "--window -V --bogus" the verdict is kVersion,
// and the unknown option after it is not reported. An unknown option before it is not covered
// here.
TEST(Options, HelpAndVersionActAtOnce) {
  EXPECT_EQ(ParseOptions({"--help"}).verdict, OptionsVerdict::kHelp);
  EXPECT_EQ(ParseOptions({"--version"}).verdict, OptionsVerdict::kVersion);
  EXPECT_EQ(ParseOptions({"-h"}).verdict, OptionsVerdict::kHelp);
  EXPECT_EQ(ParseOptions({"-V"}).verdict, OptionsVerdict::kVersion);
  EXPECT_EQ(ParseOptions({"--window", "-V", "--bogus"}).verdict, OptionsVerdict::kVersion);
  // Before a later mistake is even looked at.
  EXPECT_EQ(ParseOptions({"--help", "--bogus"}).verdict, OptionsVerdict::kHelp);
}

TEST(Options, MistakesAreNamed) {
  struct Rejected {
    std::vector<std::string> args;
    // The whole message, compared exactly, so a change of wording in the parser has to be made
    // here too.
    std::string error;
  };
  // Limits are tried one step outside: scale 0 and 51, volume 101, display 64, width 319, height
  // 16385. A number has to fill its whole value, so "7x", "2.5" and "50%" are refused. For
  // 1280x960 the width is fine, 4 x 320, but 960 is not a multiple of 200. Rules between options
  // hold in either order: --window before --output and --reset-window after it are both refused.
  const Rejected cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-w"}, "unknown option '-w'"},
      {{"-hV"}, "unknown option '-hV'"},
      {{"-"}, "unexpected argument '-'"},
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
      {{"--clock", "01:00:00"},
       "--clock only applies to an offline render (--output) or with --start-at"},
      {{"--start-at", "0"}, "--start-at takes a frame number from 1 to 100000 or phase2, not '0'"},
      {{"--start-at", "100001"},
       "--start-at takes a frame number from 1 to 100000 or phase2, not '100001'"},
      {{"--start-at", "phase3"},
       "--start-at takes a frame number from 1 to 100000 or phase2, not 'phase3'"},
      {{"--start-at", "Phase2"},
       "--start-at takes a frame number from 1 to 100000 or phase2, not 'Phase2'"},
      {{"--start-at", "-5"},
       "--start-at takes a frame number from 1 to 100000 or phase2, not '-5'"},
      {{"--start-at="}, "--start-at takes a frame number from 1 to 100000 or phase2, not ''"},
      {{"--start-at"}, "--start-at needs a value"},
      {{"--output", "a.wav", "--start-at", "5"},
       "--start-at does not apply to an offline render (--output)"},
      {{"--window", "--output", "a.wav"},
       "--window does not apply to an offline render (--output)"},
      {{"--output", "a.wav", "--reset-window"},
       "--reset-window does not apply to an offline render (--output)"},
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
      {{"--video-layout", "scopes"},
       "--video-layout takes picture (the screen alone) or scope (the screen over the five "
       "voices' oscilloscopes), not 'scopes'"},
      {{"--video-layout="},
       "--video-layout takes picture (the screen alone) or scope (the screen over the five "
       "voices' oscilloscopes), not ''"},
      {{"--output", "a.wav", "--video-layout", "scope"},
       "--video-layout only applies to a video (--output NAME.mp4, .mkv or .webm) or to "
       "recordings from the window"},
      // Too large a frame, whichever of the two comes first.
      {{"--video-size", "4160x2400", "--video-layout", "scope"},
       "--video-size 4160x2400 makes a frame of 4992x2880 with --video-layout scope, and a "
       "frame is at most 4800 pixels either way: the picture can be at most 3840x4000"},
      {{"--video-layout", "scope", "--output", "a.mp4", "--video-size", "320x4200"},
       "--video-size 320x4200 makes a frame of 384x5040 with --video-layout scope, and a "
       "frame is at most 4800 pixels either way: the picture can be at most 3840x4000"},
      {{"--output", "a.png", "--video-size", "960x600"},
       "--video-size only applies to a video (--output NAME.mp4, .mkv or .webm) or to "
       "recordings from the window"},
      {{"--output", "a.mp4", "--capture-dir", "shots"},
       "--capture-dir only applies to the window; an offline render writes its --output"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--output", "a.wav", "--crt"}, "--crt does not apply to an offline render (--output)"},
      {{"--volume", "50", "--output", "a.wav"},
       "--volume does not apply to an offline render (--output)"},
      {{"--output", "a.wav", "--scale", "2"},
       "--scale does not apply to an offline render (--output)"},
      {{"--scale", "0"}, "--scale takes a whole number from 1 to 50, not '0'"},
      {{"--scale", "51"}, "--scale takes a whole number from 1 to 50, not '51'"},
      {{"--scale", "2.5"}, "--scale takes a whole number from 1 to 50, not '2.5'"},
      {{"--window-size", "800"},
       "--window-size takes WIDTHxHEIGHT in pixels, from 320x200 to 16384x16384, not '800'"},
      {{"--window-size", "319x200"},
       "--window-size takes WIDTHxHEIGHT in pixels, from 320x200 to 16384x16384, not '319x200'"},
      {{"--window-size", "800x16385"},
       "--window-size takes WIDTHxHEIGHT in pixels, from 320x200 to 16384x16384, not "
       "'800x16385'"},
      {{"--window-size", "800X600"},
       "--window-size takes WIDTHxHEIGHT in pixels, from 320x200 to 16384x16384, not '800X600'"},
      {{"--window-size", "x600"},
       "--window-size takes WIDTHxHEIGHT in pixels, from 320x200 to 16384x16384, not 'x600'"},
      {{"--volume", "101"}, "--volume takes a percentage from 0 to 100, not '101'"},
      {{"--volume", "-1"}, "--volume takes a percentage from 0 to 100, not '-1'"},
      {{"--volume", "50%"}, "--volume takes a percentage from 0 to 100, not '50%'"},
      {{"--display", "64"}, "--display takes a display's number from 0 to 63, not '64'"},
      {{"--display", "-1"}, "--display takes a display's number from 0 to 63, not '-1'"},
      {{"--display", "two"}, "--display takes a display's number from 0 to 63, not 'two'"},
      {{"--display", "1", "--output", "a.wav"},
       "--display does not apply to an offline render (--output)"},
      {{"--crt=yes"}, "--crt takes no value"},
      {{"--no-osd", "--output", "a.wav"},
       "--no-osd does not apply to an offline render (--output)"},
  };
  for (const Rejected& c : cases) {
    ParsedOptions parsed = ParseOptions(c.args);
    // An expectation, so one wrong row does not hide the others; the expected message tells which
    // row failed.
    EXPECT_EQ(parsed.verdict, OptionsVerdict::kError) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
}

TEST(Options, UsageListsEveryOptionEmulatorAndKey) {
  // The emulators' names come in as text from the caller. Made-up ones show that the help prints
  // what it is given and not a list of its own.
  std::string usage = UsageText("alpha, beta");
  for (const char* word : {"--window",
                           "--output",
                           "--frames",
                           "--clock",
                           "--esc-at",
                           "--opl",
                           "-h, --help",
                           "-V, --version",
                           "--scale",
                           "--window-size",
                           "--pixel-perfect",
                           "--square-pixels",
                           "--crt",
                           "--volume",
                           "--display",
                           "--no-osd",
                           "alpha, beta",
                           "%05d.png",
                           ".wav",
                           ".vgm",
                           ".mp4",
                           ".mkv",
                           ".webm",
                           "voice%d.wav",
                           "--video-size",
                           "--video-fps",
                           "--video-layout",
                           "--quiet",
                           "--capture-dir",
                           "--start-at N",
                           "phase2 (frame 574"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  // Every key of the window, under its group's heading, the demo's first.
  const std::size_t demoKeys = usage.find("Keys of the demo:");
  // The heading both ends the demo's keys and starts the window's, so its place bounds the two
  // searches below.
  const std::size_t hostKeys = usage.find("Keys of the window");
  // Both headings have to be there before their positions can serve as limits.
  ASSERT_NE(demoKeys, std::string::npos);
  ASSERT_NE(hostKeys, std::string::npos);
  EXPECT_LT(demoKeys, hostKeys);
  for (const KeyHelp& key : DemoKeysHelp()) {
    // Searched from the start of the text, so the first match must already lie between the two
    // headings; the same text higher up, among the options, would fail here.
    const std::size_t at = usage.find(std::string("  ") + key.keys);
    EXPECT_TRUE(at > demoKeys && at < hostKeys) << key.keys;
    // Looked for from the key onwards, since the effect is printed after its key. If the key was
    // not found, the search starts at npos and fails as well, without harm.
    EXPECT_NE(usage.find(key.effect, at), std::string::npos) << key.keys;
  }
  for (const KeyHelp& key : HostKeysHelp()) {
    // Starts at the window's heading, so a key of the same name in the demo's group cannot stand
    // in for it.
    const std::size_t at = usage.find(std::string("  ") + key.keys, hostKeys);
    EXPECT_NE(at, std::string::npos) << key.keys;
    EXPECT_NE(usage.find(key.effect, at), std::string::npos) << key.keys;
  }
}

// --help is written from the options' table: each option of it has one line of its own
// (after its one-letter spelling, if any), its help starting in the same column as
// every other's (on the next line for a name and value that reach the column), and no
// option line stands there that the table lacks. Each is parsed: none is unknown to
// the parser.
TEST(Options, UsageListsEachOptionOfTheTableOnce) {
  // Counted from 0: an option's name and value have characters 0 to 19, and its help starts at
  // character 20.
  constexpr std::size_t kHelpColumn = 20;
  const std::string usage = UsageText("alpha, beta");
  // Cut off before the keys, whose lines are laid out by other rules.
  std::istringstream lines(usage.substr(0, usage.find("Keys of the demo:")));
  // These views point into the strings held by `all`, so that vector must not change once the
  // first view is taken.
  std::vector<std::string_view> listed;
  std::vector<std::string> all;
  // Every line is read before any is examined: a vector that grows moves its strings, and the
  // views into them would dangle. It also lets the loop below look at the following line.
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  const std::string column(kHelpColumn, ' ');
  for (std::size_t k = 0; k < all.size(); ++k) {
    const std::string& line = all[k];
    // rfind from position 0 is a test for the start of the line. Option lines begin with two
    // spaces and a hyphen; headings and continued help do not.
    if (line.rfind("  -", 0) != 0) continue;
    std::string_view label = std::string_view(line).substr(2);
    // Skips a one-letter spelling: in "-h, --help" the second character is not a hyphen and ", "
    // follows it, so four characters go and "--help" remains. "--opl" has a hyphen in second place
    // and is left as it is.
    if (label.size() > 4 && label[1] != '-' && label.substr(2, 2) == ", ") label.remove_prefix(4);
    // The name ends at the first space; without one, find gives npos and the whole label is taken.
    listed.push_back(label.substr(0, label.find(' ')));
    // Character 19 is the gap before the help. Anything but a space there means that the name and
    // value have run into the column.
    if (line.size() >= kHelpColumn && line[kHelpColumn - 1] != ' ') {
      // A name and value that reach the column stand alone, the help under them.
      EXPECT_EQ(line.find(' ', line.find(' ', 3) + 1), std::string::npos) << line;
      // The help must follow on another line, so there has to be one before it is indexed.
      ASSERT_LT(k + 1, all.size()) << line;
      // Twenty spaces here, and no space at character 20 below, together put the help exactly in
      // the column.
      EXPECT_EQ(all[k + 1].rfind(column, 0), 0u) << line;
      EXPECT_GT(all[k + 1].size(), kHelpColumn) << line;
      EXPECT_NE(all[k + 1][kHelpColumn], ' ') << line;
      // The checks below are for help on the option's own line, which this one does not have.
      continue;
    }
    // Stops at a line with no help at all, which would be indexed past its end below.
    ASSERT_GT(line.size(), kHelpColumn) << line;
    EXPECT_EQ(line[kHelpColumn - 1], ' ') << line;
    EXPECT_NE(line[kHelpColumn], ' ') << line;
  }
  // Comparing the vectors checks names, count and order at once: an option missing from the help,
  // printed twice or out of the table's order fails.
  EXPECT_EQ(listed, OptionNames());
  const std::vector<std::string_view> names = OptionNames();
  // A set drops duplicates, so equal sizes mean that no name stands in the table twice.
  EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());

  for (std::string_view name : OptionNames()) {
    // The value is there so that options needing one get it. Those that take none are refused for
    // another reason, which is fine, as the message is checked just for not starting with "unknown
    // option".
    ParsedOptions parsed = ParseOptions({std::string(name) + "=1"});
    EXPECT_EQ(parsed.error.rfind("unknown option", 0), std::string::npos) << name;
  }
}

// The manual page gives every option of the table an entry of its own, a tagged
// paragraph whose tag is the option's name (hyphens escaped, as roff wants them).
TEST(Options, TheManualPageHasAnEntryForEveryOption) {
  // Read from the source tree through the GALVORINE_SOURCE_DIR macro, so the test does not depend
  // on the folder it is run from.
  std::ifstream file(std::string(GALVORINE_SOURCE_DIR) + "/packaging/galvorine.6");
  ASSERT_TRUE(file.good());
  std::vector<std::string> tags;
  // Set when the line just read was .TP, the roff macro whose next line is the tag of a paragraph.
  bool tagNext = false;
  for (std::string line; std::getline(file, line);) {
    // Comes before the flag is updated, so it acts on the previous line; the other way round, the
    // .TP line itself would be collected.
    if (tagNext) tags.push_back(line);
    tagNext = line == ".TP";
  }
  for (std::string_view name : OptionNames()) {
    std::string escaped;
    // "--opl" becomes "\-\-opl", as the page writes it.
    for (char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    const bool found = std::any_of(tags.begin(), tags.end(), [&](const std::string& tag) {
      const std::size_t at = tag.find(escaped);
      // If the name was not found this sum wraps round, which is defined for unsigned numbers; the
      // test for npos comes first below, so the result is not used as an index.
      const std::size_t end = at + escaped.size();
      // The name may start no later than character 4, which leaves room for a font macro such as
      // ".BR " in front. After it must come the end, a space or a quote, so the tag of
      // --window-size, where a backslash follows "window", does not pass for --window.
      return at != std::string::npos && at <= 4 &&
             (end == tag.size() || tag[end] == ' ' || tag[end] == '"');
    });
    EXPECT_TRUE(found) << name << " has no entry in the manual page";
  }
}

// Whether `text` holds `word` with no letter or digit on either side (F1, not F10).
bool NamesWord(const std::string& text, const std::string& word) {
  // The cast is needed because isalnum is undefined for negative values, which the bytes of
  // non-ASCII text can be where char is signed.
  const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  // Goes on after a match that is part of a longer word: in "F10, F1" the first F1 is followed by
  // a digit, and the second one counts.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    // The ends of the text count as boundaries, and testing for them first keeps both indexes
    // inside the string.
    if ((at == 0 || !alnum(text[at - 1])) && (end == text.size() || !alnum(text[end]))) return true;
  }
  return false;
}

// The README, which users read before --help, names every option of the table (in
// its tables, as `--name`) and, in its tables of keys, every key of the window and of
// the demo by each of the names the key table gives it.
TEST(Options, TheReadmeNamesEveryOptionAndKey) {
  std::ifstream file(std::string(GALVORINE_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(file.good());
  // Braces, because with parentheses this would declare a function instead of a string.
  const std::string readme{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  for (std::string_view name : OptionNames()) {
    // No closing backtick is asked for, so an option written with its value inside the same ticks
    // counts as well.
    EXPECT_NE(readme.find("`" + std::string(name)), std::string::npos) << name;
  }
  // The key tables are the part of the README between these two headings, so renaming either
  // heading there breaks the test.
  const std::size_t from = readme.find("Keys of the demo:");
  const std::size_t to = readme.find("## Recording it");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // Narrowed to the tables, so a key mentioned elsewhere in the README does not count. The
  // assertions above come first because the length is worked out from both positions.
  const std::string keyTables = readme.substr(from, to - from);
  // Both functions have to return the same type for this list to compile.
  for (auto table : {DemoKeysHelp(), HostKeysHelp()}) {
    for (const KeyHelp& key : table) {
      // One entry may hold several names separated by commas, and each is looked for by itself.
      std::istringstream names(key.keys);
      for (std::string name; std::getline(names, name, ',');) {
        // Drops the space left after a comma: "A, B" splits into "A" and " B".
        name.erase(0, name.find_first_not_of(' '));
        // Whole words are matched, as a plain search for F1 would be satisfied by F10.
        EXPECT_TRUE(NamesWord(keyTables, name)) << name << " of " << key.keys;
      }
    }
  }
}

}  // namespace

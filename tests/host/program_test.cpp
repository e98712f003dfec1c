// The built program end to end: its command line, the offline render, the exit
// through Esc, the fatal error report, and the orderly end on a signal.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "banner_text.h"
#include "driver/texts.h"
#include "pc/fatal.h"
#include "png_reader.h"
#include "run_program.h"
#include "tests/support/gunzip.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a child process and judges it by its exit code, its captured streams
// and the files it leaves. Each test makes its working folders under one temporary root, derives a
// headless setting from them and passes it to Run, which returns once the child has ended. The
// signal test instead starts and finishes the child in two steps, so that it can act in between.
// Tests that need the song skip when the source tree lacks it.
const fs::path kSongs = fs::path(GALVORINE_SOURCE_DIR) / "songs";

// Never a window or a sound card, whatever the machine running the tests has.
ProgramSetting Headless(const fs::path& folder) {
  // Fills folder, set and unset in that order and leaves fileSizeLimit at 0. A test may append to
  // set afterwards, since the child removes the unset names before it adds these.
  return {folder.string(), {"SDL_AUDIODRIVER=dummy"}, {"DISPLAY", "WAYLAND_DISPLAY"}};
}

class Program : public testing::Test {
 protected:
  // A working folder holding a copy of the song, as a user would run the demo.
  fs::path SongFolder(const std::string& name) {
    // Both files must be there; the empty path returned otherwise is what REQUIRE_SONG turns into
    // a skip.
    if (!fs::exists(kSongs / "breath.MTP") || !fs::exists(kSongs / "breath.MTI")) {
      return {};
    }
    fs::path folder = root_.path() / name;
    fs::create_directories(folder / "frames");
    // copy_file throws when the target exists, so a test must use a new name for each song folder.
    fs::copy_file(kSongs / "breath.MTP", folder / "breath.MTP");
    fs::copy_file(kSongs / "breath.MTI", folder / "breath.MTI");
    return folder;
  }
  fs::path EmptyFolder(const std::string& name) {
    fs::path folder = root_.path() / name;
    fs::create_directories(folder);
    return folder;
  }
  // The captured streams have fixed file names in the root, so runs within one test must follow
  // one another and not overlap.
  ProgramResult Run(const std::vector<std::string>& args, const ProgramSetting& setting) {
    return RunProgram(args, setting, root_.path().string());
  }
  std::string Root() const { return root_.path().string(); }

  TempFolder root_;
};

// Until the song exists the program cannot get past its start.
#define REQUIRE_SONG(folder) \
  if (!(folder).empty()) {   \
  } else                     \
    GTEST_SKIP() << "no song in " << kSongs << " yet: build it first"

// A finished sound file: its RIFF size covers the whole file.
bool WavIsFinished(const fs::path& path) {
  std::string sound = ReadWholeFile(path);
  if (sound.size() < 44u) return false;
  std::uint32_t riffSize = 0;
  for (int k = 3; k >= 0; --k) riffSize = riffSize << 8 | static_cast<std::uint8_t>(sound[4 + k]);
  return riffSize == sound.size() - 8;
}

// Counts regular files of whatever name, so a stray or misnamed file also upsets the expected
// number.
int CountFrames(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder / "frames"))
    count += entry.is_regular_file();
  return count;
}

std::string FrameName(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frames/%05d.png", frame);
  return name;
}

TEST_F(Program, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> inOut, inErr;
  };
  const Case cases[] = {
      {{"--help"}, 0, {"Usage: galvorine", "--output", "--esc-at", "--opl", "nuked"}, {}},
      {{"--version"}, 0, {"galvorine 1."}, {}},
      {{"-h"}, 0, {"Usage: galvorine", "Keys of the demo:", "Keys of the window", "Pause, P"}, {}},
      {{"-V"}, 0, {"galvorine 1."}, {}},
      {{"--crt", "--output", "a.wav"}, 2, {}, {"--crt does not apply to an offline render"}},
      {{"--bogus"}, 2, {}, {"galvorine: unknown option '--bogus'"}},
      {{"--opl", "ken"}, 2, {}, {"unknown FM chip emulator 'ken'", "nuked, mame, woody, none"}},
      {{"--output", "nowhere/%05d.png"}, 2, {}, {"folder 'nowhere' does not exist"}},
      {{"--output", "a.wav", "--frames", "0"}, 2, {}, {"--frames 0 would render nothing"}},
      {{"--output", "a.wav", "--frames", "5", "--esc-at", "6"}, 2, {}, {"--esc-at 6 is past"}},
      {{"--output", "f%s.png"}, 2, {}, {"--output 'f%s.png': a frame name holds one number"}},
      {{"--output", "a.wav", "--output", "./a.wav"}, 2, {}, {"names the same file as 'a.wav'"}},
      {{"--output", "v%d.wav", "--output", "v1.wav"}, 2, {}, {"can both name 'v1.wav'"}},
      {{"--output", "f%05d.png", "--output", "f00001.png"}, 2, {}, {"can both name 'f00001.png'"}},
      {{"--output", std::string(240, 'f') + "%012d.png"}, 2, {}, {"bytes long, more than"}},
      // Passes every check, then cannot be created: a link to a folder that is not there.
      {{"--output", Root() + "/dangling.wav"}, 2, {}, {"cannot write " + Root() + "/dangling.wav"}},
  };
  fs::create_symlink(Root() + "/gone/sound.wav", Root() + "/dangling.wav");
  fs::path folder = EmptyFolder("run");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ProgramResult result = Run(c.args, Headless(folder));
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    for (const std::string& text : c.inOut)
      EXPECT_NE(result.out.find(text), std::string::npos) << text;
    for (const std::string& text : c.inErr)
      EXPECT_NE(result.err.find(text), std::string::npos) << text;
    if (c.exitCode != 0) {
      EXPECT_EQ(result.out, "");
    }
    // A mistake on the command line: one line of what is wrong and one of where to
    // read more, not the whole usage. An output that cannot be made is one line.
    const bool mistake = c.exitCode == 2 && result.err.find("cannot write") == std::string::npos;
    if (mistake) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
      EXPECT_NE(result.err.find("\nTry 'galvorine --help' for more information.\n"),
                std::string::npos)
          << result.err;
    }
  }
  EXPECT_TRUE(fs::is_empty(folder)) << "a refused command line starts nothing";
}

TEST_F(Program, OfflineRenderWritesEachFrameAndIsTheSameEveryTime) {
  fs::path first = SongFolder("first");
  REQUIRE_SONG(first);
  fs::path second = SongFolder("second");
  const std::vector<std::string> args = {"--output",  "frames/%05d.png", "--output",
                                         "sound.wav", "--frames",        "6"};
  for (const fs::path& folder : {first, second}) {
    ProgramResult result = Run(args, Headless(folder));
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(CountFrames(first), 6);
  for (int frame = 1; frame <= 6; ++frame) {
    PngPicture picture = ReadPng((first / FrameName(frame)).string());
    ASSERT_TRUE(picture.ok) << FrameName(frame) << ": " << picture.error;
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 200);
    // Whole files are compared, not just pixels: a time stamp or other varying data inside the PNG
    // would fail this too.
    EXPECT_EQ(ReadWholeFile(first / FrameName(frame)), ReadWholeFile(second / FrameName(frame)))
        << FrameName(frame);
  }
  std::string sound = ReadWholeFile(first / "sound.wav");
  EXPECT_EQ(sound.substr(0, 4), "RIFF");
  EXPECT_EQ(sound, ReadWholeFile(second / "sound.wav"));

  // A frame is the screen as its wait for the music begins: the caption of text row 2
  // is printed after that wait, so it first shows in frame 2.
  auto captionPixels = [&](int frame) {
    PngPicture picture = ReadPng((first / FrameName(frame)).string());
    int yellow = 0;
    // Text rows are 8 pixels high and count from 1, so row 2 covers y 8 to 15.
    for (int y = 8; y < 16; ++y) {
      for (int x = 0; x < 320; ++x) {
        // Three bytes a pixel, rows of 320: the first pixel of row 8 is at byte 3 * 2560 = 7680.
        const std::uint8_t* rgb = &picture.rgb[3 * (y * 320 + x)];
        yellow += rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 85;
      }
    }
    return yellow;
  };
  EXPECT_EQ(captionPixels(1), 0);
  EXPECT_GT(captionPixels(2), 300);
}

TEST_F(Program, EscDuringAFrameEndsWithTheBanner) {
  fs::path folder = SongFolder("esc");
  REQUIRE_SONG(folder);
  ProgramResult result = Run(
      {"--output", "frames/%05d.png", "--output", "last.png", "--frames", "50", "--esc-at", "4"},
      Headless(folder));
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, Utf8Banner());
  EXPECT_EQ(CountFrames(folder), 4);
  ASSERT_TRUE(fs::exists(folder / FrameName(4)));
  // The last frame is the one Esc was pressed in, not the text screen after it.
  EXPECT_EQ(ReadWholeFile(folder / "last.png"), ReadWholeFile(folder / FrameName(4)));
}

// A disk that fills up during the render: the program says so, stops at the frame
// the write failed in rather than rendering the rest for nothing, and ends with 1.
TEST_F(Program, OutputThatCannotBeWrittenStopsTheRender) {
  struct Case {
    std::string output;
    long fileSizeLimit;  // below what the output needs
    std::string inErr;
    int mostFrames;  // frames on disk when it stopped
  };
  const Case cases[] = {
      // Half a second of sound, and the few rows its thread is behind the frames.
      {"sound.wav", 100000, "cannot write sound.wav: File too large", 13},
      {"chip.vgm", 4000, "cannot write chip.vgm: File too large", 1000},  // a minute or so
      {"frames/%05d.png", 500, "frames/00001.png", 0},
      // Whichever of the five reaches the limit first: one line for the five.
      {"voice%d.wav", 100000, "cannot write voice", 13},
      // What the encoders hold back: a second of frames and a second of lookahead.
      {"video.mp4", 100000, "cannot write video.mp4: File too large", 100},
      {"video.mkv", 100000, "cannot write video.mkv: File too large", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    fs::path folder = SongFolder("full-" + std::to_string(&c - cases));
    REQUIRE_SONG(folder);
    ProgramSetting setting = Headless(folder);
    setting.fileSizeLimit = c.fileSizeLimit;
    std::vector<std::string> args = {"--output", c.output, "--frames", "5000", "--opl", "none"};
    if (c.mostFrames > 0) args.insert(args.end(), {"--output", "frames/%05d.png"});
    ProgramResult result = Run(args, setting);
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(c.inErr), std::string::npos) << result.err;
    EXPECT_LE(CountFrames(folder), c.mostFrames);
  }
}

// The banner that cannot reach standard output is a failure; a reader that has gone
// ends the run as SIGPIPE does. Either way the recording is finished.
TEST_F(Program, StandardOutputThatCannotBeWritten) {
  struct Case {
    const char* what;
    std::string path;
    bool closedPipe;
    int exitCode;
    std::string inErr;
  };
  const Case cases[] = {
      {"a full disk", "/dev/full", false, 1,
       "galvorine: cannot write standard output: No space left on device\n"},
      {"a closed pipe", "", true, 128 + SIGPIPE, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path folder = SongFolder(std::string("stdout-") + std::to_string(&c - cases));
    REQUIRE_SONG(folder);
    ProgramSetting setting = Headless(folder);
    setting.standardOutput = c.path;
    setting.closedPipe = c.closedPipe;
    ProgramResult result =
        Run({"--output", "sound.wav", "--frames", "20", "--esc-at", "5", "--opl", "none"}, setting);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, c.inErr);
    EXPECT_TRUE(WavIsFinished(folder / "sound.wav"));
  }
}

TEST_F(Program, FatalErrorReport) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> set;
    std::string report;
    std::string inErr;
    std::vector<std::string> unset = {};
    int errLines = -1;  // lines on standard error, when it matters
  };
  const std::string noDisplay = "\nIllegal function call in module GALVORINE at address " +
                                std::string(FaultAddress::kGraphicsMode) + "\n";
  const Case cases[] = {
      {"offline render without the song",
       {"--output", "sound.wav"},
       {},
       "\nFile not found in module GALVORINE at address " + std::string(FaultAddress::kOpenFile) +
           "\n",
       ""},
      {"live run without the song",
       {},
       {"SDL_VIDEODRIVER=dummy"},
       "\nFile not found in module GALVORINE at address " + std::string(FaultAddress::kOpenFile) +
           "\n",
       ""},
      {"live run without a display",
       {},
       {"SDL_VIDEODRIVER=x11"},
       noDisplay,
       "galvorine: cannot open the display: "},
      // A login without X forwarding: SDL would fall back to its off-screen driver and
      // the demo run unseen for ever. One line says why, none about a sound card.
      {"live run with no display variables at all",
       {},
       {},
       noDisplay,
       "galvorine: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set",
       {"SDL_VIDEODRIVER", "XDG_RUNTIME_DIR", "SDL_AUDIODRIVER"},
       1},
      {"the off-screen driver asked for by name",
       {},
       {"SDL_VIDEODRIVER=offscreen"},
       "\nFile not found in module GALVORINE at address " + std::string(FaultAddress::kOpenFile) +
           "\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path folder = EmptyFolder(std::string("fatal-") + std::to_string(&c - cases));
    ProgramSetting setting = Headless(folder);
    setting.set.insert(setting.set.end(), c.set.begin(), c.set.end());
    for (const std::string& name : c.unset) {
      std::erase_if(setting.set,
                    [&](const std::string& pair) { return pair.starts_with(name + "="); });
      setting.unset.push_back(name);
    }
    setting.timeLimit = 60;  // a run that never ends is a failure, not a hang
    ProgramResult result = Run(c.args, setting);
    ASSERT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, c.report);
    EXPECT_NE(result.err.find(c.inErr), std::string::npos) << result.err;
    if (c.errLines >= 0) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), c.errLines) << result.err;
    }
  }
}

// The live demo started later without a display: the frames before the start run
// (nothing needs a display for them), then the window cannot open and the run ends
// as one started at frame 1 does. A signal meanwhile ends it at once, the frames
// before the start cut short: no report of the display that was never tried.
TEST_F(Program, StartAtWithoutADisplayEndsAtTheStartOrAtASignal) {
  fs::path folder = SongFolder("start-at");
  REQUIRE_SONG(folder);
  ProgramSetting setting = Headless(folder);
  setting.timeLimit = 60;
  const ProgramResult result = Run({"--start-at", "phase2"}, setting);
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "\nIllegal function call in module GALVORINE at address " +
                            std::string(FaultAddress::kGraphicsMode) + "\n");
  EXPECT_EQ(result.err,
            "galvorine: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set, so "
            "no window can be shown (an offline render, --output, needs none)\n");

  // A tenth of a second of processor time in, the frames before the last start
  // there is are under way (they take about a second).
  ProgramRun run = StartProgram({"--start-at", "100000"}, setting, Root());
  const auto processorSeconds = [&] {
    std::ifstream stat("/proc/" + std::to_string(run.pid) + "/stat");
    std::string field;
    for (int k = 0; k < 14 && stat >> field;) ++k;  // the 14th field: user time, in ticks
    return stat ? std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK)) : -1.0;
  };
  for (int wait = 0; wait < 3000 && processorSeconds() >= 0 && processorSeconds() < 0.1; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(run.pid, SIGTERM);
  const ProgramResult ended = FinishProgram(run);
  ASSERT_TRUE(ended.exited) << "killed by signal " << ended.signal;
  EXPECT_EQ(ended.exitCode, 128 + SIGTERM) << ended.err;
  EXPECT_EQ(ended.out, "");
  EXPECT_EQ(ended.err, "");
}

TEST_F(Program, SignalEndsTheRenderInOrder) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
    SCOPED_TRACE(signal);
    fs::path folder = SongFolder("signal-" + std::to_string(signal));
    REQUIRE_SONG(folder);
    ProgramRun run = StartProgram({"--output", "frames/%05d.png", "--output", "sound.wav",
                                   "--output", "last.png", "--frames", "1000000", "--opl", "none"},
                                  Headless(folder), Root());
    // Under way once its third frame is on disk.
    for (int wait = 0; wait < 3000 && !fs::exists(folder / FrameName(3)); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(run.pid, signal);
    ProgramResult result = FinishProgram(run);
    ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
    EXPECT_EQ(result.exitCode, 128 + signal);
    EXPECT_TRUE(WavIsFinished(folder / "sound.wav"));
    const int frames = CountFrames(folder);
    EXPECT_EQ(ReadWholeFile(folder / "last.png"), ReadWholeFile(folder / FrameName(frames)));
  }
}

std::uint32_t Word32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int k = 3; k >= 0; --k) value = value << 8 | static_cast<std::uint8_t>(bytes[at + k]);
  return value;
}

// SIGKILL cannot be handled: what it leaves must already be valid. The recordings
// are brought up to date as the render goes, so they open and hold what came up to
// half a second or so before the end; every frame on disk is a whole picture.
TEST_F(Program, SigkillLeavesRecordingsThatOpen) {
  fs::path folder = SongFolder("sigkill");
  REQUIRE_SONG(folder);
  ProgramRun run = StartProgram({"--output", "frames/%05d.png", "--output", "sound.wav", "--output",
                                 "chip.vgm", "--output", "chip.vgz", "--frames", "1000000"},
                                Headless(folder), Root());
  // Frame 30 is ready at about 3.2 s of demo time.
  for (int wait = 0; wait < 3000 && !fs::exists(folder / FrameName(30)); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(run.pid, SIGKILL);
  ProgramResult result = FinishProgram(run);
  ASSERT_EQ(result.signal, SIGKILL);

  const std::string wav = ReadWholeFile(folder / "sound.wav");
  ASSERT_GE(wav.size(), 44u);
  const std::uint32_t dataBytes = Word32(wav, 40);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Word32(wav, 4), 36 + dataBytes);
  EXPECT_LE(dataBytes, wav.size() - 44);
  EXPECT_GE(dataBytes, 2u * 49716 * 4) << "less than two seconds of sound";

  // The .vgz, uncompressed, is a VGM as valid as the .vgm: its gzip stream is
  // closed and checked at every update.
  const std::optional<std::string> unpacked = Gunzip(ReadWholeFile(folder / "chip.vgz"));
  EXPECT_TRUE(unpacked) << "chip.vgz is no whole gzip file";
  for (const std::string& vgm : {ReadWholeFile(folder / "chip.vgm"), unpacked.value_or("")}) {
    ASSERT_GE(vgm.size(), 0x81u);
    EXPECT_EQ(vgm.substr(0, 4), "Vgm ");
    EXPECT_EQ(Word32(vgm, 0x04) + 4, vgm.size());
    EXPECT_EQ(static_cast<std::uint8_t>(vgm.back()), 0x66) << "the command stream is not ended";
    EXPECT_GE(Word32(vgm, 0x18), 2u * 44100) << "less than two seconds of writes";
  }

  // A frame cut off while it was written is a temporary file beside them, never one
  // of the numbered frames.
  int frames = 0;
  while (fs::exists(folder / FrameName(frames + 1))) ++frames;
  EXPECT_GE(frames, 30);
  EXPECT_LE(CountFrames(folder), frames + 1);
  for (int frame = 1; frame <= frames; ++frame) {
    EXPECT_TRUE(ReadPng((folder / FrameName(frame)).string()).ok) << FrameName(frame);
  }
}

// A machine without a sound card: ALSA finds none (made so on any machine by asking
// it for a card that does not exist). The demo runs silent and says so in one line;
// none of the library's own lines reach the terminal.
TEST_F(Program, WithoutASoundCardOneLineSaysSo) {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (alsa == nullptr) GTEST_SKIP() << "no ALSA library on this machine";
  dlclose(alsa);
  fs::path folder = SongFolder("no-sound-card");
  REQUIRE_SONG(folder);
  ProgramSetting setting = {
      folder.string(),
      {"SDL_AUDIODRIVER=alsa", "SDL_VIDEODRIVER=dummy", "ALSA_CARD=GalvorineHasNoSuchCard",
       "AUDIODEV=hw:GalvorineHasNoSuchCard"},
      {"DISPLAY", "WAYLAND_DISPLAY"}};
  ProgramRun run = StartProgram({"--window"}, setting, Root());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  kill(run.pid, SIGTERM);
  ProgramResult result = FinishProgram(run);
  ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
  EXPECT_EQ(result.err.find("ALSA lib"), std::string::npos) << result.err;
  std::istringstream lines(result.err);
  int noSound = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("galvorine: no sound: ", 0) == 0) ++noSound;
  }
  EXPECT_EQ(noSound, 1) << result.err;
}

}  // namespace

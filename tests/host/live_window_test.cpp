// The live window through a real X server: each test starts its own virtual display
// (Xvfb), looks at the window from outside with Xlib as a window manager or a screen
// grabber would, and types with XTEST. Without Xvfb installed the tests skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "banner_text.h"
#include "png_reader.h"
#include "run_program.h"
#include "tests/video/media_reader.h"

// Xlib's macros (None, Bool, Status) last, after every header they could break.
#include "private_x_server.h"
// XTEST after Xlib, which it needs.
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#if defined(GALVORINE_X_SCREEN_TESTS)
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>
#endif

#include "chip/socket.h"
#include "hosts/live.h"
#include "hosts/options.h"
#include "machine/host.h"
#include "machine/reset.h"
#include "machine/screen.h"
#include "machine/timeline.h"
#include "pc/clock.h"
#include "pc/display.h"
#include "pc/frame_pacing.h"
#include "pc/keyboard.h"
#include "platform/hosts/live/live_capture_internal.h"
#include "platform/hosts/live/live_window_internal.h"
#include "recorders/png_writer.h"
#include "tests/support/temp_folder.h"

// A real window loads the X, D-Bus and OpenGL libraries, which keep allocations
// to the end of the process that LeakSanitizer would report as leaks of the
// sanitized build (this process, and the program it starts). Leaks of our own code
// are looked for by every other test.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
#endif

namespace {

namespace fs = std::filesystem;

#define REQUIRE_X_SERVER(server)                                                          \
  if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)"; \
  ASSERT_TRUE((server).Running()) << "Xvfb did not start"

using Clock = std::chrono::steady_clock;

// Every color register a color of its own, every pixel a different index from
// its neighbours, and a one-pixel frame of index 255 round the edge, so a color
// taken from the wrong place, a pixel out of place and a letterbox one pixel off
// all show.
void DrawTestPicture() {
  for (int k = 0; k < 256; ++k) {
    WriteDacColor(0x3C8, static_cast<Integer>(k));
    WriteDacColor(0x3C9, static_cast<Integer>(k & 63));
    WriteDacColor(0x3C9, static_cast<Integer>((k * 5 + 17) & 63));
    WriteDacColor(0x3C9, static_cast<Integer>((k >> 2) ^ 21));
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool edge = x == 0 || y == 0 || x == kScreenWidth - 1 || y == kScreenHeight - 1;
      PlotPixel(static_cast<Integer>(x), static_cast<Integer>(y),
                static_cast<Integer>(edge ? 255 : (x + 7 * y) % 255));
    }
  }
}

Rgb PngAt(const PngPicture& png, int x, int y) {
  const std::uint8_t* p = &png.rgb[3 * (static_cast<std::size_t>(y) * png.width + x)];
  return {p[0], p[1], p[2]};
}

struct Fit {
  int windowWidth, windowHeight;
  int x, y, width, height;  // where the picture must stand
};

// "" when the window shows the picture as it must (each color as the display holds
// it), else the first thing that is wrong.
std::string Mismatch(const Grab& grab, const Fit& fit, const PngPicture& png) {
  if (grab.width != fit.windowWidth || grab.height != fit.windowHeight) {
    return "the window is " + std::to_string(grab.width) + "x" + std::to_string(grab.height);
  }
  const Rgb frame = grab.Held(PngAt(png, 0, 0));
  const bool whole = fit.width % 320 == 0 && fit.height % 200 == 0;
  for (int y = 0; y < grab.height; ++y) {
    for (int x = 0; x < grab.width; ++x) {
      const Rgb shown = grab.At(x, y);
      const bool inside =
          x >= fit.x && x < fit.x + fit.width && y >= fit.y && y < fit.y + fit.height;
      const std::string where =
          "window pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Text(shown);
      if (!inside) {
        if (shown != Rgb{}) return where + ", in the letterbox, which must be black";
        continue;
      }
      const bool edge =
          x == fit.x || y == fit.y || x == fit.x + fit.width - 1 || y == fit.y + fit.height - 1;
      if (whole) {
        // A whole multiple: every window pixel is exactly one pixel of the PNG.
        const int sx = (x - fit.x) / (fit.width / 320), sy = (y - fit.y) / (fit.height / 200);
        if (shown != grab.Held(PngAt(png, sx, sy))) {
          return where + ", the PNG's pixel (" + std::to_string(sx) + ", " + std::to_string(sy) +
                 ") is " + Text(grab.Held(PngAt(png, sx, sy)));
        }
      } else if (edge && shown != frame) {
        return where + ", on the picture's edge, which is " + Text(frame);
      }
    }
  }
  return "";
}

// Presses the keys together, as a hand does (the first held while the next goes
// down), and lets them go.
void Press(Display* x, std::vector<KeySym> keys) {
  for (KeySym key : keys) XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, CurrentTime);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, *key), False, CurrentTime);
  }
  XFlush(x);
}

std::vector<fs::path> FilesEnding(const fs::path& folder, const std::string& ending) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ending) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().string() < b.filename().string();  // as a listing of the folder shows them
  });
  return files;
}

// Waits up to `seconds` for done(), calling pump meanwhile.
template <typename Done, typename Pump>
bool WaitFor(double seconds, Done done, Pump pump) {
  for (auto until = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < until;) {
    pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// The window code in this process, with known screen memory and palette: the
// window shows exactly the PNG that an offline render writes of the same screen,
// on a display of 16-bit pixels (where the picture is drawn aside and converted)
// and on one of 32-bit XRGB pixels, each color there as the display can hold it.
// The 16-bit one first, so that the second window meets what the first left behind.
TEST(LiveWindow, ShowsTheOfflinePngScaledWithTheLetterboxInPlace) {
  for (const int depth : {16, 24}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    PrivateXServer server(1600, 1200, depth);
    REQUIRE_X_SERVER(server);
    setenv("DISPLAY", server.Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    Options().window = true;
    UseHost(kLiveHost);
    ResetDisplay();
    SetGraphicsMode();
    DrawTestPicture();

    TempFolder folder;
    std::string error;
    ASSERT_TRUE(WriteIndexedPng(folder / "frame.png", kScreenWidth, kScreenHeight, ScreenPixels(),
                                PaletteRegisters(), PixelShape::kScreen, error))
        << error;
    const PngPicture png = ReadPng(folder / "frame.png");
    ASSERT_TRUE(png.ok) << png.error;

    Display* x = server.X();
    const Window window = WaitForWindow(x, "GALVORINE", 5, [] { Host().pumpEvents(); });
    ASSERT_NE(window, 0u) << "no window appeared";
    const Rgb bits = depth == 16 ? Rgb{5, 6, 5} : Rgb{8, 8, 8};
    const Fit fits[] = {
        {1600, 1200, 0, 0, 1600, 1200},  // 5 by 6 screen pixels each
        {1001, 600, 100, 0, 800, 600},   // wide: black left and right
        {1000, 602, 98, 0, 803, 602},    // 802.67 wide: rounded to 803
        {963, 1000, 0, 139, 963, 722},   // tall: black above and below
        {1280, 1024, 0, 32, 1280, 960},
    };
    for (const Fit& fit : fits) {
      SCOPED_TRACE(testing::Message() << fit.windowWidth << "x" << fit.windowHeight);
      // At the top left, so that all of it is on the display and can be read back.
      XMoveResizeWindow(x, window, 0, 0, static_cast<unsigned>(fit.windowWidth),
                        static_cast<unsigned>(fit.windowHeight));
      XSync(x, False);
      // The window redraws when it learns its new size; give it a moment to do so.
      std::string mismatch = "nothing drawn";
      for (auto until = Clock::now() + std::chrono::seconds(5);
           !mismatch.empty() && Clock::now() < until;) {
        Host().pumpEvents();
        Host().showScreen();
        const Grab grab = GrabWindow(x, window);
        mismatch = Mismatch(grab, fit, png);
        if (grab.bits != bits) mismatch = "the display is not of the depth asked for";
        if (!mismatch.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      EXPECT_EQ(mismatch, "");
    }
    Host().closeDisplay();
    UseHost({});
  }
}

// The capture keys belong to the window: F12 saves the screen as the window shows
// it, Ctrl+F6 starts and ends a recording of it (the title says so meanwhile), and
// none of them reaches the demo's key buffer; a letter typed after them does.
TEST(LiveWindow, CaptureKeysStayWithTheWindow) {
  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, xerror = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &xerror, &major, &minor)) << "no XTEST";
  setenv("DISPLAY", server.Name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  TempFolder folder;
  Options().window = true;
  Options().quiet = true;
  Options().captureDir = folder / "shots";
  UseHost(kLiveHost);
  StartRealClock();
  ResetKeyboard();
  ResetDisplay();
  SetGraphicsMode();
  DrawTestPicture();
  const auto pump = [] {
    Host().pumpEvents();
    Host().showScreen();
  };
  const Window window = WaitForWindow(x, "GALVORINE", 5, pump);
  ASSERT_NE(window, 0u) << "no window appeared";
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);

  Press(x, {XK_F12});
  EXPECT_TRUE(WaitFor(
      5, [&] { return FilesEnding(folder / "shots", ".png").size() == 2; }, pump))
      << "a screenshot and the picture as seen";
  Press(x, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window) == "GALVORINE - recording (Ctrl+F6: stop)"; }, pump))
      << Title(x, window);
  // Two more pictures for the recording, a moment apart, the last one shown for a
  // moment too: one shown for less than a millisecond has no place in the video.
  for (int k = 0; k < 2; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PlotPixel(static_cast<Integer>(10 + k), 10, 15);
    pump();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Press(x, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window) == "GALVORINE"; }, pump))
      << Title(x, window);
  Press(x, {XK_a});
  std::vector<std::string> keys;
  WaitFor(
      2, [&] { return !keys.empty(); },
      [&] {
        pump();
        for (std::string key = ReadKey(); !key.empty(); key = ReadKey()) keys.push_back(key);
      });
  EXPECT_EQ(keys, std::vector<std::string>{"a"}) << "only the letter reaches the demo";

  // The recording's file is closed, as at the end of a run.
  EndCaptures(MachineTime());
  EXPECT_TRUE(FinishChipOutputs());
  const std::vector<fs::path> screenshots = FilesEnding(folder / "shots", ".png");
  const std::vector<fs::path> recordings = FilesEnding(folder / "shots", ".mkv");
  ASSERT_EQ(screenshots.size(), 2u);
  ASSERT_EQ(recordings.size(), 1u);
  const PngPicture png = ReadPng(screenshots[0].string());
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_TRUE(png.indexed);
  EXPECT_EQ(png.width, 320);
  EXPECT_EQ(png.height, 200);
  const PngShape shape = ReadPngShape(screenshots[0].string());
  EXPECT_TRUE(shape.present && shape.across == 6 && shape.down == 5) << "pixels 1.2 times taller";
  // Beside it, sorted after it, the picture as the screen shows it: each pixel a
  // whole block of 5x6 square ones.
  const std::string name = screenshots[0].filename().string();
  EXPECT_EQ(screenshots[1].filename().string(), name.substr(0, name.size() - 4) + ".seen.png");
  const PngPicture seen = ReadPng(screenshots[1].string());
  ASSERT_TRUE(seen.ok) << seen.error;
  EXPECT_EQ(seen.width, 1600);
  EXPECT_EQ(seen.height, 1200);
  EXPECT_FALSE(ReadPngShape(screenshots[1].string()).present) << "its pixels are square";
  long blockMisses = 0;
  for (int y = 0; seen.ok && y < 1200; ++y) {
    for (int x1 = 0; x1 < 1600; ++x1)
      blockMisses += PngAt(seen, x1, y) != PngAt(png, x1 / 5, y / 6);
  }
  EXPECT_EQ(blockMisses, 0) << "pixels of the seen picture off their 5x6 block";
  std::vector<DecodedPicture> pictures;
  std::string error;
  ASSERT_TRUE(ReadPictures(recordings[0].string(), true, pictures, error)) << error;
  ASSERT_EQ(pictures.size(), 3u) << "the picture shown at the start, then the two drawn";
  long differing = 0;
  for (int y = 0; y < 1200; ++y) {
    for (int x1 = 0; x1 < 1600; ++x1) {
      const Rgb want = PngAt(png, x1 / 5, y / 6);
      const std::uint8_t* got = &pictures[0].rgb[3 * (static_cast<std::size_t>(y) * 1600 + x1)];
      differing += want != Rgb{got[0], got[1], got[2]};
    }
  }
  EXPECT_EQ(differing, 0) << "the recording starts with the picture the screenshot saved";
  EXPECT_NEAR(pictures[2].time - pictures[1].time, 0.2, 0.1);

  Host().closeDisplay();
  UseHost({});
  ResetClock();
  Options() = PlatformOptions();
}

// Pixels of two grabs of the same window that differ, and where they lie.
struct Difference {
  long count = 0;
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
Difference Compare(const Grab& a, const Grab& b) {
  Difference d;
  if (a.width != b.width || a.height != b.height) return {1, 0, 0, a.width, a.height};
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (a.At(x, y) == b.At(x, y)) continue;
      ++d.count;
      d.left = std::min(d.left, x);
      d.right = std::max(d.right, x);
      d.top = std::min(d.top, y);
      d.bottom = std::max(d.bottom, y);
    }
  }
  return d;
}

// What the window draws over its picture (the level when M is pressed, the
// recording's mark, the key help on F1 and ?) is in the window alone: a screenshot
// taken with the level shown is the one taken before, the recording's pictures are
// the screen's, and once the overlay is gone the window is the picture it was,
// pixel for pixel; in a window and in full screen. With --no-osd only the key help
// is drawn. The key that closes the help does nothing else, and neither it nor F1
// or ? reaches the demo.
TEST(LiveWindow, WhatLiesOverThePictureIsInTheWindowAlone) {
  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, xerror = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &xerror, &major, &minor)) << "no XTEST";
  setenv("DISPLAY", server.Name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  struct Case {
    bool osd;
    bool window;
    const char* name;
  };
  const Case cases[] = {{true, true, "in a window"},
                        {true, false, "in full screen"},
                        {false, true, "--no-osd in a window"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool osd = c.osd;
    TempFolder folder;
    Options().window = c.window;
    Options().quiet = true;
    Options().osd = osd;
    Options().captureDir = folder / "shots";
    UseHost(kLiveHost);
    StartRealClock();
    ResetKeyboard();
    ResetDisplay();
    SetGraphicsMode();
    DrawTestPicture();
    std::vector<std::string> keys;
    const auto pump = [&] {
      Host().pumpEvents();
      Host().showScreen();
      for (std::string key = ReadKey(); !key.empty(); key = ReadKey()) keys.push_back(key);
    };
    const Window window = WaitForWindow(x, "GALVORINE", 5, pump);
    ASSERT_NE(window, 0u) << "no window appeared";
    XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
    // The picture alone, once two grabs a moment apart agree.
    Grab plain;
    ASSERT_TRUE(WaitFor(
        5,
        [&] {
          const Grab now = GrabWindow(x, window);
          const bool settled = !now.pixels.empty() && now == plain;
          plain = now;
          return settled;
        },
        pump));
    EXPECT_EQ(plain.width == 1280, !c.window) << "the window is " << plain.width << " wide";
    const auto grabAfter = [&](double seconds) {
      WaitFor(
          seconds, [] { return false; }, pump);
      return GrabWindow(x, window);
    };

    Press(x, {XK_F12});
    ASSERT_TRUE(WaitFor(
        5, [&] { return FilesEnding(folder / "shots", ".png").size() == 2; }, pump));
    Press(x, {XK_m});
    ASSERT_TRUE(WaitFor(
        5, [&] { return Title(x, window).find("muted") != std::string::npos; }, pump))
        << Title(x, window);
    const Difference muted = Compare(plain, grabAfter(0.3));
    if (osd) {
      EXPECT_GT(muted.count, 100) << "the level is not shown over the picture";
      EXPECT_LT(muted.right, plain.width / 2) << "the level stands top left";
      EXPECT_LT(muted.bottom, plain.height / 4) << "the level stands top left";
    } else {
      EXPECT_EQ(muted.count, 0) << "--no-osd, yet the picture changed";
    }
    Press(x, {XK_F12});
    ASSERT_TRUE(WaitFor(
        5, [&] { return FilesEnding(folder / "shots", ".png").size() == 4; }, pump));
    Press(x, {XK_m});  // the sound back, as it was

    // The recording's mark in the top right while it runs; its pictures the screen's.
    Press(x, {XK_Control_L, XK_F6});
    ASSERT_TRUE(WaitFor(
        5, [&] { return Title(x, window).find("recording") != std::string::npos; }, pump));
    const Difference recording = Compare(plain, grabAfter(0.3));
    if (osd) {
      EXPECT_GT(recording.right, plain.width * 3 / 4) << "no mark in the top right";
    } else {
      EXPECT_EQ(recording.count, 0) << "--no-osd, yet the picture changed";
    }
    Press(x, {XK_Control_L, XK_F6});
    ASSERT_TRUE(WaitFor(
        5, [&] { return Title(x, window) == "GALVORINE"; }, pump));

    // The key help, on F1 and on ? (Shift and /), in the middle, with or without
    // the overlay; any key closes it.
    struct HelpKeys {
      std::vector<KeySym> open;
      KeySym close;
    };
    const HelpKeys helpKeys[] = {{{XK_F1}, XK_a}, {{XK_Shift_L, XK_slash}, XK_Escape}};
    for (const HelpKeys& help : helpKeys) {
      Press(x, help.open);
      const Difference shown = Compare(plain, grabAfter(0.3));
      EXPECT_GT(shown.count, 1000) << "no key help";
      EXPECT_LT(shown.top, plain.height / 2);
      EXPECT_GT(shown.bottom, plain.height / 2);
      Press(x, {help.close});
      WaitFor(
          0.3, [] { return false; }, pump);
    }
    Press(x, {XK_b});
    WaitFor(
        2, [&] { return !keys.empty(); }, pump);
    EXPECT_EQ(keys, std::vector<std::string>{"b"})
        << "only the letter after the help reaches the demo";
    // Every notice gone (two seconds after the last), the window is the picture again.
    Grab last;
    EXPECT_TRUE(WaitFor(
        5,
        [&] {
          last = GrabWindow(x, window);
          return last == plain;
        },
        pump))
        << Compare(plain, last).count << " pixels still differ";

    EndCaptures(MachineTime());
    EXPECT_TRUE(FinishChipOutputs());
    // Both screenshots alike, and both pictures as seen: the level is in neither.
    std::vector<PngPicture> screens;
    std::vector<PngPicture> seen;
    for (const fs::path& path : FilesEnding(folder / "shots", ".png")) {
      PngPicture png = ReadPng(path.string());
      ASSERT_TRUE(png.ok) << png.error;
      (png.width == 320 ? screens : seen).push_back(std::move(png));
    }
    ASSERT_EQ(screens.size(), 2u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(screens[0].rgb == screens[1].rgb) << "the level is in the screenshot";
    EXPECT_TRUE(seen[0].rgb == seen[1].rgb) << "the level is in the picture as seen";
    const std::vector<fs::path> recordings = FilesEnding(folder / "shots", ".mkv");
    ASSERT_EQ(recordings.size(), 1u);
    std::vector<DecodedPicture> pictures;
    std::string error;
    ASSERT_TRUE(ReadPictures(recordings[0].string(), true, pictures, error)) << error;
    ASSERT_FALSE(pictures.empty());
    for (const DecodedPicture& picture : pictures) {
      EXPECT_TRUE(std::equal(seen[0].rgb.begin(), seen[0].rgb.end(), picture.rgb.begin(),
                             picture.rgb.end()))
          << "a recorded picture at " << picture.time << " s is not the screen";
    }

    Host().closeDisplay();
    UseHost({});
    ResetClock();
    Options() = PlatformOptions();
  }
}

// A recording from the window takes the layout asked for: with the scope view, the
// picture shown over the voices' band, in a frame a fifth larger each way.
TEST(LiveWindow, RecordingTakesTheScopeLayout) {
  TempFolder folder;
  Options().quiet = true;
  Options().captureDir = folder / "shots";
  Options().videoWidth = 640;
  Options().videoHeight = 400;
  Options().videoLayout = VideoLayout::kScope;
  StartRealClock();
  ResetDisplay();
  SetGraphicsMode();
  DrawTestPicture();
  ToggleRecording(ScreenPixels(), PaletteRegisters());
  ASSERT_TRUE(RecordingRuns());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  PlotPixel(10, 10, 15);
  RecordShownFrame(ScreenPixels(), PaletteRegisters());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EndCaptures(MachineTime());
  EXPECT_TRUE(FinishChipOutputs());
  const std::vector<fs::path> recordings = FilesEnding(folder / "shots", ".mkv");
  ASSERT_EQ(recordings.size(), 1u);
  std::vector<DecodedPicture> pictures;
  std::string error;
  ASSERT_TRUE(ReadPictures(recordings[0].string(), true, pictures, error)) << error;
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].width, 768);
  EXPECT_EQ(pictures[0].height, 480);
  ResetClock();
  Options() = PlatformOptions();
}

// Pause (P) in the window holds the machine between two frames, and P again goes
// on: the machine's time, and the BIOS clock the demo reads, go on from where they
// stood, as if the pause had never been (no jump by its length, nor by anything
// else the steady clock holds).
TEST(LiveWindow, PauseHoldsTheMachinesTimeAndGoesOnFromIt) {
  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, xerror = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &xerror, &major, &minor)) << "no XTEST";
  setenv("DISPLAY", server.Name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  Options().window = true;
  UseHost(kLiveHost);
  StartRealClock();
  ResetKeyboard();
  ResetDisplay();
  SetGraphicsMode();
  DrawTestPicture();
  const auto pump = [] { Host().pumpEvents(); };
  const Window window = WaitForWindow(x, "GALVORINE", 5, pump);
  ASSERT_NE(window, 0u) << "no window appeared";
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
  Press(x, {XK_p});
  ASSERT_TRUE(WaitFor(5, PauseWanted, pump)) << "P did not ask for a pause";

  // The viewer goes on a while after the title says the machine is held: from
  // another thread, on a connection of its own, as the frame loop waits in the hold.
  // Meanwhile the pause's steady mark stands in the top right corner of the
  // picture: the light blue edge of its box.
  constexpr auto kHeld = std::chrono::milliseconds(1500);
  const Rgb kMarkEdge = {0x55, 0x55, 0xFF};
  std::atomic<bool> marked = false;
  std::thread viewer([&] {
    Display* own = XOpenDisplay(server.Name().c_str());
    if (own == nullptr) return;
    WaitFor(
        10, [&] { return Title(own, window).find("paused") != std::string::npos; }, [] {});
    const auto start = Clock::now();
    marked = WaitFor(
        1,
        [&] {
          const Grab grab = GrabWindow(own, window);
          for (int y = 0; y < grab.height / 8; ++y) {
            for (int x1 = grab.width * 7 / 8; x1 < grab.width; ++x1) {
              if (grab.At(x1, y) == kMarkEdge) return true;
            }
          }
          return false;
        },
        [] {});
    std::this_thread::sleep_for(kHeld - (Clock::now() - start));
    Press(own, {XK_p});
    XCloseDisplay(own);
  });
  const double before = MachineTime();
  const Real readingBefore = ReadClock();
  const auto start = Clock::now();
  BeginFrameWait();  // the frame is shown, and held there
  const double after = MachineTime();
  const Real readingAfter = ReadClock();
  EndFrameWait();
  const double held = std::chrono::duration<double>(Clock::now() - start).count();
  viewer.join();

  EXPECT_GE(held, 1.0) << "the frame was not held";
  EXPECT_TRUE(marked) << "no pause mark over the picture while held";
  EXPECT_GE(after, before);
  EXPECT_LT(after - before, 0.5) << "the machine's time jumped across a pause of " << held << " s";
  EXPECT_GE(readingAfter, readingBefore);
  EXPECT_LT(readingAfter - readingBefore, 0.5) << "the BIOS clock jumped";
  EXPECT_EQ(Title(x, window), "GALVORINE");

  Host().closeDisplay();
  UseHost({});
  ResetClock();
  Options() = PlatformOptions();
}

// The built program, live in a window, in a folder holding the song.
class LiveProgram : public testing::Test {
 protected:
  // `output`: a file (or FIFO) for the program's standard output instead of capturing it.
  void Start(const PrivateXServer& server, std::vector<std::string> more = {},
             const std::string& output = "") {
    const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
    for (const char* name : {"breath.MTP", "breath.MTI"})
      fs::copy_file(songs / name, root_.path() / name, fs::copy_options::overwrite_existing);
    std::vector<std::string> args;
    if (inWindow_) args.push_back("--window");
    args.insert(args.end(), more.begin(), more.end());
    ProgramSetting setting = setting_;
    setting.folder = root_.path().string();
    // The window's memory, in a folder of the test's that the program may write as
    // any user (as nobody too).
    fs::create_directories(root_.path() / "config");
    fs::permissions(root_.path() / "config", fs::perms::all);
    setting.set = {"DISPLAY=" + server.Name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                   "ASAN_OPTIONS=detect_leaks=0"};
    setting.set.insert(setting.set.end(), setting_.set.begin(), setting_.set.end());
    // Nor the desktop's session bus, which SDL would ask to hold its screensaver off.
    setting.unset = {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"};
    if (!output.empty()) setting.standardOutput = output;
    run_ = StartProgram(args, setting, root_.path().string());
    started_ = true;
  }
  // What the program has said on standard error so far.
  std::string Said() const { return ReadWholeFile(run_.errPath); }
  // Its resident memory now, in KiB (VmRSS), or -1.
  long ResidentKib() const {
    std::ifstream status("/proc/" + std::to_string(run_.pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
  }
  // The least resident memory over a second: a recording just closed lets go of
  // its encoder on its own thread a moment after it says so.
  long SettledResidentKib() const {
    long least = ResidentKib();
    for (auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      least = std::min(least, ResidentKib());
    }
    return least;
  }
  // Ends the program in any case, so a failed test leaves nothing running.
  ProgramResult Finish(double seconds) {
    started_ = false;
    return FinishProgramWithin(run_, seconds);
  }
  void TearDown() override {
    if (started_) Finish(0);
  }

  TempFolder root_;
  ProgramSetting setting_;  // limits and the user, for Start
  ProgramRun run_;
  bool started_ = false;
  bool inWindow_ = true;  // started with --window
};

// A FIFO filled to the brim before the program opens it: its first write waits
// until the test reads, so how things stand at that moment stays to be looked at.
class FullPipe {
 public:
  explicit FullPipe(const fs::path& path) : path_(path.string()) {
    if (mkfifo(path_.c_str(), 0600) != 0) return;
    reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) return;
    const char byte = '#';
    while (write(writer, &byte, 1) == 1) ++filler_;
    close(writer);
  }
  ~FullPipe() {
    if (reader_ >= 0) close(reader_);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  bool Full() const { return reader_ >= 0 && filler_ > 0; }
  const std::string& Path() const { return path_; }
  // Everything written after the filler, until the writer closes it or `seconds` pass.
  std::string Drain(double seconds) {
    std::string all;
    char chunk[4096];
    for (auto until = Clock::now() + std::chrono::duration<double>(seconds);
         Clock::now() < until;) {
      pollfd ready = {reader_, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) continue;
      const ssize_t n = read(reader_, chunk, sizeof chunk);
      if (n == 0) break;  // the writer is gone
      if (n > 0) all.append(chunk, static_cast<std::size_t>(n));
    }
    return all.substr(std::min(filler_, all.size()));
  }

 private:
  std::string path_;
  int reader_ = -1;
  std::size_t filler_ = 0;
};

// A window manager's close button: the demo ends as on Esc, with its banner, and the
// window is gone before the banner reaches the terminal (the banner waits in a full
// pipe meanwhile), so no window is left over it.
TEST_F(LiveProgram, ClosingTheWindowEndsTheDemoWithTheBanner) {
  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  TempFolder pipeFolder;
  FullPipe terminal(pipeFolder / "terminal");
  ASSERT_TRUE(terminal.Full()) << "no FIFO";
  Start(server, {}, terminal.Path());
  const Window window = WaitForWindow(server.X(), "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared";
  SendDeleteWindow(server.X(), window);
  EXPECT_TRUE(WaitFor(
      10, [&] { return FindWindow(server.X(), "GALVORINE") == 0; }, [] {}))
      << "the window is still open when the banner is written";
  const std::string banner = terminal.Drain(10);
  const ProgramResult result = Finish(10);
  ASSERT_TRUE(result.exited) << "signal " << result.signal << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(banner, Utf8Banner());
}

// Alt+Enter held down: the key repeats, the window goes full screen once and stays.
// On a display without a window manager full screen is the window covering it.
TEST_F(LiveProgram, AltEnterHeldDownTogglesFullScreenOnce) {
  PrivateXServer server(1600, 1200);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  Start(server);
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared";
  XSelectInput(x, window, StructureNotifyMask);
  XWindowAttributes before;
  ASSERT_NE(XGetWindowAttributes(x, window, &before), 0);
  ASSERT_LT(before.width, 1600) << "the window starts smaller than the display";
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);

  // Held down for a second and a half, long past the keyboard's repeat delay, so
  // that the X server repeats it as it does for a held key.
  const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L), enter = XKeysymToKeycode(x, XK_Return);
  XTestFakeKeyEvent(x, alt, True, CurrentTime);
  XTestFakeKeyEvent(x, enter, True, CurrentTime);
  XFlush(x);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  XTestFakeKeyEvent(x, enter, False, CurrentTime);
  XTestFakeKeyEvent(x, alt, False, CurrentTime);
  XFlush(x);

  // Every change of the window's size, for a second.
  std::vector<std::pair<int, int>> sizes;
  int width = before.width, height = before.height;
  for (auto until = Clock::now() + std::chrono::seconds(1); Clock::now() < until;) {
    while (XPending(x) > 0) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type == ConfigureNotify &&
          (e.xconfigure.width != width || e.xconfigure.height != height)) {
        width = e.xconfigure.width;
        height = e.xconfigure.height;
        sizes.emplace_back(width, height);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{1600, 1200}}))
      << "the window's sizes after Alt+Enter";

  SendDeleteWindow(x, window);
  const ProgramResult result = Finish(10);
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

// --scale 5 (1600x1200) on a 1024x768 display whose top 200 rows a panel takes
// (the work area a window manager names): the window opens at the largest whole
// multiple that fits the rest, all of it there, with one line saying so. A display
// that is not there is said once, and the first one taken.
TEST_F(LiveProgram, AWindowTooLargeForTheDisplayOpensWithinIt) {
  PrivateXServer server(1024, 768);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  const long workArea[] = {0, 200, 1024, 568};
  XChangeProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(workArea), 4);
  XSync(x, False);
  Start(server, {"--scale", "5", "--display", "3"});
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared";
  XWindowAttributes shown;
  ASSERT_NE(XGetWindowAttributes(x, window, &shown), 0);
  EXPECT_EQ(shown.width, 640);
  EXPECT_EQ(shown.height, 480);
  EXPECT_GE(shown.x, 0);
  EXPECT_GE(shown.y, 200) << "the window lies under the panel";
  EXPECT_LE(shown.x + shown.width, 1024);
  EXPECT_LE(shown.y + shown.height, 768);
  SendDeleteWindow(x, window);
  const ProgramResult result = Finish(10);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("galvorine: a window of 1600x1200 is larger than the display's "
                            "usable 1024x568; it opens at 640x480 (--scale 2)\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("galvorine: there is no display 3 (this desktop has 1); using "
                            "display 0\n"),
            std::string::npos)
      << result.err;
}

std::string WindowMemoryFile(const fs::path& memory) {
  std::ifstream file(memory);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The value of `key` in the window's memory, or "" when the file or the line is not there.
std::string Remembered(const fs::path& memory, const std::string& key) {
  std::ifstream file(memory);
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// The window as it was at the end is how the next start opens it: its size and place
// out of full screen, full screen or not, whole pixels and the volume; options given
// win over what is kept, and --reset-window forgets it. A broken memory costs one line
// and the window opens as at the first start.
TEST_F(LiveProgram, TheWindowOpensAsItWasLeftAndTheCommandLineWins) {
  PrivateXServer server(1024, 768);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  const fs::path memory = root_.path() / "config" / "galvorine" / "window.conf";
  fs::create_directories(memory.parent_path());
  std::ofstream(memory) << "version=1\nvolume=loud\n";
  inWindow_ = false;
  const auto nothing = [] {};
  const auto at = [&](Window window, int left, int top, int width, int height) {
    return WaitFor(
        5,
        [&] {
          XWindowAttributes shown;
          return XGetWindowAttributes(x, window, &shown) != 0 && shown.x == left &&
                 shown.y == top && shown.width == width && shown.height == height;
        },
        nothing);
  };
  // One run: started with `args`, `inside` done in its window, then closed.
  const auto run = [&](const std::vector<std::string>& args, const auto& inside) {
    Start(server, args);
    const Window window = WaitForWindow(x, "GALVORINE", 10, nothing);
    if (window == 0) {
      ADD_FAILURE() << "no window appeared:\n" << Said();
      return Finish(0);
    }
    XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
    inside(window);
    SendDeleteWindow(x, window);
    return Finish(10);
  };
  const std::string ignored = "galvorine: ignoring the window remembered in " + memory.string();

  {
    SCOPED_TRACE("a size and a volume given, the memory broken");
    const ProgramResult result = run({"--window-size", "700x500", "--volume", "40"}, [&](Window w) {
      EXPECT_TRUE(at(w, 162, 134, 700, 500)) << "centred, as at the first start";
      XMoveWindow(x, w, 50, 60);
      XSync(x, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      Press(x, {XK_F10});
      Press(x, {XK_minus});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Press(x, {XK_F11});
      EXPECT_TRUE(at(w, 0, 0, 1024, 768)) << "full screen";
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("galvorine: "), result.err.rfind("galvorine: ")) << "one line";
    EXPECT_NE(result.err.find(ignored + ": it has no full_screen line\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(Remembered(memory, "full_screen"), "yes");
    EXPECT_EQ(Remembered(memory, "whole_pixels"), "yes");
    EXPECT_EQ(Remembered(memory, "volume"), "30");
  }
  {
    SCOPED_TRACE("nothing given");
    const ProgramResult result = run({}, [&](Window w) {
      EXPECT_TRUE(at(w, 0, 0, 1024, 768)) << "full screen, as it was left";
      Press(x, {XK_F11});
      EXPECT_TRUE(at(w, 50, 60, 700, 500)) << "out of full screen, the window where it stood";
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("galvorine: "), std::string::npos) << result.err;
    EXPECT_EQ(Remembered(memory, "full_screen"), "no");
  }
  {
    SCOPED_TRACE("a scale and a volume given");
    const ProgramResult result = run({"--scale", "1", "--volume", "100"}, [&](Window w) {
      EXPECT_TRUE(at(w, 50, 60, 320, 240)) << "the size given, where the window stood";
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Remembered(memory, "width") + "x" + Remembered(memory, "height"), "320x240");
    EXPECT_EQ(Remembered(memory, "volume"), "100");
    EXPECT_EQ(Remembered(memory, "whole_pixels"), "yes");
  }
  {
    SCOPED_TRACE("--reset-window");
    const ProgramResult result = run({"--reset-window"}, [&](Window w) {
      EXPECT_TRUE(at(w, 0, 0, 1024, 768)) << "full screen, as at the first start";
      Press(x, {XK_F11});
      EXPECT_TRUE(at(w, 192, 144, 640, 480)) << "the first start's window, centred";
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Remembered(memory, "full_screen"), "no");
    EXPECT_EQ(Remembered(memory, "whole_pixels"), "no");
  }
  {
    SCOPED_TRACE("kept on a display that is gone");
    std::string text = WindowMemoryFile(memory);
    text.replace(text.find("display=0"), 9, "display=3");
    std::ofstream(memory) << text;
    const ProgramResult result = run({}, [&](Window w) {
      EXPECT_TRUE(at(w, 192, 144, 640, 480)) << "where it was left, on the first display";
    });
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("galvorine: "), std::string::npos) << result.err;
    EXPECT_EQ(Remembered(memory, "display"), "0");
  }
}

#if defined(GALVORINE_X_SCREEN_TESTS)

// Whether the cursor the X server shows now (over the window, where the pointer is)
// has a pixel that can be seen.
bool CursorSeen(Display* x) {
  XFixesCursorImage* image = XFixesGetCursorImage(x);
  if (image == nullptr) return false;
  bool seen = false;
  for (int k = 0; k < image->width * image->height; ++k) seen |= (image->pixels[k] >> 24) != 0;
  XFree(image);
  return seen;
}

// In a window the cursor shows while the mouse moves and hides once it has rested
// for 2 s; moved again, it comes back. In full screen it stays hidden, moved or not.
TEST_F(LiveProgram, InAWindowTheCursorHidesWhenTheMouseRests) {
  PrivateXServer server(1024, 768);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  ASSERT_TRUE(XFixesQueryExtension(x, &event, &error)) << "no XFIXES";
  Start(server);
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared";
  const auto nothing = [] {};
  XWindowAttributes shown;
  ASSERT_NE(XGetWindowAttributes(x, window, &shown), 0);
  const auto move = [&](int dx) {
    XTestFakeMotionEvent(x, 0, shown.x + shown.width / 2 + dx, shown.y + shown.height / 2,
                         CurrentTime);
    XFlush(x);
    return Clock::now();
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto moved = move(10);
  EXPECT_TRUE(WaitFor(
      1, [&] { return CursorSeen(x); }, nothing))
      << "hidden as the mouse moves";
  std::this_thread::sleep_until(moved + std::chrono::milliseconds(1500));
  EXPECT_TRUE(CursorSeen(x)) << "hidden 1.5 s after the mouse moved";
  EXPECT_TRUE(WaitFor(
      3, [&] { return !CursorSeen(x); }, nothing))
      << "never hidden";
  EXPECT_GE(Clock::now() - moved, std::chrono::milliseconds(1900)) << "hidden too soon";
  move(40);
  EXPECT_TRUE(WaitFor(
      1, [&] { return CursorSeen(x); }, nothing))
      << "not back when moved";

  Press(x, {XK_F11});
  EXPECT_TRUE(WaitFor(
      5,
      [&] {
        XWindowAttributes now;
        return XGetWindowAttributes(x, window, &now) != 0 && now.width == 1024;
      },
      nothing))
      << "full screen";
  for (int k = 0; k < 10; ++k) {
    XTestFakeMotionEvent(x, 0, 300 + 20 * k, 300, CurrentTime);
    XFlush(x);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(CursorSeen(x)) << "shown in full screen";
  SendDeleteWindow(x, window);
  const ProgramResult result = Finish(10);
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The screensaver is held off while the demo runs, may start while it is paused, and
// is held off again once it goes on.
TEST_F(LiveProgram, TheScreensaverMayStartWhilePausedOnly) {
  PrivateXServer server(1024, 768);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  ASSERT_TRUE(XScreenSaverQueryExtension(x, &event, &error)) << "no MIT-SCREEN-SAVER";
  constexpr int kTimeoutSeconds = 2;
  XSetScreenSaver(x, kTimeoutSeconds, 0, PreferBlanking, AllowExposures);
  XSync(x, False);
  const auto saving = [&] {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    const bool on =
        XScreenSaverQueryInfo(x, DefaultRootWindow(x), info) != 0 && info->state == ScreenSaverOn;
    XFree(info);
    return on;
  };
  Start(server);
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared";
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
  const auto nothing = [] {};
  const auto stillFor = [&](double seconds) { return !WaitFor(seconds, saving, nothing); };
  EXPECT_TRUE(stillFor(2.5 * kTimeoutSeconds)) << "the screensaver started while the demo ran";
  Press(x, {XK_p});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window).find("paused") != std::string::npos; }, nothing));
  EXPECT_TRUE(WaitFor(3.0 * kTimeoutSeconds, saving, nothing))
      << "the screensaver never started while paused";
  Press(x, {XK_p});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window) == "GALVORINE"; }, nothing));
  EXPECT_TRUE(stillFor(2.5 * kTimeoutSeconds)) << "the screensaver started once the demo went on";
  SendDeleteWindow(x, window);
  const ProgramResult result = Finish(10);
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

#endif

}  // namespace

namespace {

// A name as the program shows it: the terminal's control bytes escaped.
std::string Shown(const fs::path& path) {
  std::string shown;
  for (const char c : path.string()) {
    if (c == '\x1b') {
      shown += "\\x1b";
    } else if (c == '\a') {
      shown += "\\x07";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

// The program as a user meets it: the keys, the lines naming the files, the title,
// and a recording with the sound that was played. The capture folder's name holds a
// terminal's escape sequence, which the lines show escaped.
TEST_F(LiveProgram, F12SavesTheScreenAndCtrlF6RecordsItWithItsSound) {
  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  const fs::path shots = root_.path() / "shots\x1b]0;t\a";
  Start(server, {"--capture-dir", shots.string()});
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared";
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
  const auto nothing = [] {};
  Press(x, {XK_F12});
  EXPECT_TRUE(WaitFor(
      5, [&] { return FilesEnding(shots, ".png").size() == 2; }, nothing));
  Press(x, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window) == "GALVORINE - recording (Ctrl+F6: stop)"; }, nothing))
      << Title(x, window);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Press(x, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window) == "GALVORINE"; }, nothing))
      << Title(x, window);
  SendDeleteWindow(x, window);
  const ProgramResult result = Finish(10);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, Utf8Banner());

  const std::vector<fs::path> screenshots = FilesEnding(shots, ".png");
  const std::vector<fs::path> recordings = FilesEnding(shots, ".mkv");
  ASSERT_EQ(screenshots.size(), 2u);
  ASSERT_EQ(recordings.size(), 1u);
  EXPECT_NE(result.err.find("galvorine: saved the screen as " + Shown(screenshots[0]) +
                            ", and as seen as " + Shown(screenshots[1]) + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("galvorine: recording to " + Shown(recordings[0])), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("galvorine: recorded " + Shown(recordings[0]) + "\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << "raw escape on the terminal";
  std::vector<DecodedPicture> pictures;
  DecodedSound sound;
  std::string decodeError;
  ASSERT_TRUE(ReadPictures(recordings[0].string(), false, pictures, decodeError)) << decodeError;
  ASSERT_TRUE(ReadSound(recordings[0].string(), sound, decodeError)) << decodeError;
  // At an MKV's own size, the window's recording being one.
  EXPECT_EQ(pictures[0].width, 1600);
  EXPECT_EQ(pictures[0].height, 1200);
  // About nine frames a second for about three seconds, and the music with them.
  EXPECT_GT(pictures.size(), 20u);
  EXPECT_LT(pictures.size(), 45u);
  const double heard = sound.samples.size() / static_cast<double>(sound.rate);
  EXPECT_NEAR(heard, pictures.back().time + 0.1, 0.2);
  double energy = 0;
  for (float sample : sound.samples) energy += sample * sample;
  EXPECT_GT(energy / sound.samples.size(), 1e-5) << "the music is in it";
}

// A recording still running when the window closes ends as the music does: its
// voices keyed off while it still hears the chip, the release rung out in its sound.
TEST_F(LiveProgram, ARecordingRunningAtTheEndTakesTheReleaseWithIt) {
  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  const fs::path shots = root_.path() / "shots";
  Start(server, {"--capture-dir", shots.string(), "--video-size", "320x200"});
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared";
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
  const auto nothing = [] {};
  Press(x, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window) == "GALVORINE - recording (Ctrl+F6: stop)"; }, nothing))
      << Title(x, window);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  SendDeleteWindow(x, window);
  const ProgramResult result = Finish(20);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::vector<fs::path> recordings = FilesEnding(shots, ".mkv");
  ASSERT_EQ(recordings.size(), 1u);
  DecodedSound sound;
  std::string decodeError;
  ASSERT_TRUE(ReadSound(recordings[0].string(), sound, decodeError)) << decodeError;
  const auto level = [&](double fromEnd, double toEnd) {  // RMS between two moments
    const auto n = static_cast<std::ptrdiff_t>(sound.samples.size());
    const auto at = [&](double seconds) {
      return std::clamp<std::ptrdiff_t>(n - std::lround(seconds * sound.rate), 0, n);
    };
    double energy = 0;
    for (auto k = at(fromEnd); k < at(toEnd); ++k) energy += sound.samples[k] * sound.samples[k];
    return std::sqrt(energy / std::max<std::ptrdiff_t>(1, at(toEnd) - at(fromEnd)));
  };
  const double playing = level(0.6, 0.3), released = level(0.1, 0.06), last = level(0.002, 0);
  ASSERT_GT(playing, 1e-3) << "the music sounds before the end";
  EXPECT_LT(released, playing / 3) << "the voices were keyed off: the release falls away";
  EXPECT_LT(last, level(0.102, 0.002) / 4) << "the last 2 ms at least 12 dB down";
}

// --start-at phase2: the window opens at the first frame of Phase 2, and the first
// picture it shows is the offline render's PNG of that frame from the same time of
// day, pixel for pixel (320x200 square pixels, one window pixel each). The music
// goes on from its row: a recording started at once holds the notes that were
// sounding when the window opened, from its first moment. Pause and the step by one
// frame work from there. The notices over the picture are off (--no-osd): the grabs
// compare the picture itself.
TEST_F(LiveProgram, StartAtShowsTheRendersFrameFirstAndTheMusicFromItsRow) {
  TempFolder rendered;
  const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
  const ProgramResult render = RunProgram(
      {"--output", rendered / "frame.png", "--frames", "574", "--clock", "23:59:30", "--quiet"},
      {songs.string(), {"SDL_AUDIODRIVER=dummy"}, {"DISPLAY", "WAYLAND_DISPLAY"}},
      rendered.path().string());
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const PngPicture png = ReadPng(rendered / "frame.png");
  ASSERT_TRUE(png.ok) << png.error;

  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  const fs::path shots = root_.path() / "shots";
  Start(server, {"--start-at", "phase2", "--clock", "23:59:30", "--scale", "1", "--square-pixels",
                 "--no-osd", "--capture-dir", shots.string(), "--video-size", "320x200"});
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared";
  // The first picture that stands: the same in two grabs one after the other (a
  // frame is drawn in several pieces), and not the black of a window not yet drawn.
  Grab first, before;
  for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
    const Grab grab = GrabWindow(x, window);
    const bool black =
        std::all_of(grab.pixels.begin(), grab.pixels.end(), [](const Rgb& c) { return c.Black(); });
    if (!black && grab == before) {
      first = grab;
      break;
    }
    before = grab;
  }
  ASSERT_EQ(first.width, 320);
  ASSERT_EQ(first.height, 200);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int sx = 0; sx < 320; ++sx) wrong += first.At(sx, y) != first.Held(PngAt(png, sx, y));
  }
  EXPECT_EQ(wrong, 0) << "pixels of the first picture shown unlike the render's frame 574";

  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
  Press(x, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window) == "GALVORINE - recording (Ctrl+F6: stop)"; }, [] {}))
      << Title(x, window);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  Press(x, {XK_Control_L, XK_F6});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window) == "GALVORINE"; }, [] {}))
      << Title(x, window);

  // Pause holds the picture from there, and the full stop moves it on by one frame.
  Press(x, {XK_p});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window).find("paused") != std::string::npos; }, [] {}))
      << Title(x, window);
  const Grab held = GrabWindow(x, window);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(GrabWindow(x, window) == held) << "the paused picture moved";
  Press(x, {XK_period});
  EXPECT_TRUE(WaitFor(
      5, [&] { return !(GrabWindow(x, window) == held); }, [] {}))
      << "the full stop did not move the picture on";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Grab stepped = GrabWindow(x, window);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(GrabWindow(x, window) == stepped) << "more than one frame after the full stop";

  SendDeleteWindow(x, window);
  const ProgramResult result = Finish(20);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::vector<fs::path> recordings = FilesEnding(shots, ".mkv");
  ASSERT_EQ(recordings.size(), 1u);
  DecodedSound sound;
  std::string decodeError;
  ASSERT_TRUE(ReadSound(recordings[0].string(), sound, decodeError)) << decodeError;
  // Its first 50 ms: the notes keyed on before the window opened, not silence until
  // the next ones are struck.
  const std::size_t opening = std::min<std::size_t>(sound.samples.size(), sound.rate / 20);
  double energy = 0;
  for (std::size_t k = 0; k < opening; ++k) energy += sound.samples[k] * sound.samples[k];
  EXPECT_GT(std::sqrt(energy / std::max<std::size_t>(opening, 1)), 1e-3)
      << "the recording begins in silence";
}

namespace {

// How often `what` stands in `text`.
int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

// Each recording gives back what it took once its file is closed, to the system
// too: fifty short ones leave the program no larger than one did.
TEST_F(LiveProgram, RecordingsGiveBackTheirMemory) {
  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  const fs::path shots = root_.path() / "shots";
  // A sanitized build would hold what is freed back for a while, to catch its use.
  setting_.set = {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"};
  // Pictures of megabytes, as at the full size, but quick to encode.
  Start(server, {"--capture-dir", shots.string(), "--video-size", "960x600"});
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared";
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
  const auto nothing = [] {};
  constexpr int kRecordings = 50;
  long afterFirst = 0;
  for (int k = 1; k <= kRecordings; ++k) {
    Press(x, {XK_Control_L, XK_F6});
    ASSERT_TRUE(WaitFor(
        10, [&] { return Count(Said(), "galvorine: recording to ") == k; }, nothing))
        << "recording " << k << ":\n"
        << Said();
    Press(x, {XK_Control_L, XK_F6});
    ASSERT_TRUE(WaitFor(
        10, [&] { return Count(Said(), "galvorine: recorded ") == k; }, nothing))
        << "recording " << k << ":\n"
        << Said();
    if (k == 1) afterFirst = SettledResidentKib();
  }
  const long afterLast = SettledResidentKib();
  ASSERT_GT(afterFirst, 0);
  EXPECT_LT(afterLast - afterFirst, 20 * 1024)
      << "resident after the first recording " << afterFirst << " KiB, after the last " << afterLast
      << " KiB";
  EXPECT_EQ(FilesEnding(shots, ".mkv").size(), static_cast<std::size_t>(kRecordings));
  SendDeleteWindow(x, window);
  const ProgramResult result = Finish(10);
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace

namespace {

// A capture folder the program cannot write to.
struct UnwritableFolder {
  const char* name;
  bool readOnly;       // mode 0555; when the tests run as root, the program runs as nobody
  long fileSizeLimit;  // bytes a file may grow to, as on a full disk (0: no limit)
  const char* reason;  // what the system says of a write
};

class CaptureFolderFailure : public LiveProgram,
                             public testing::WithParamInterface<UnwritableFolder> {};

// What the program says is what happened, after it happened, once: no "recorded"
// for a file that is not there; every file left plays (here: none is left). The
// key knows that no recording runs, so the next Ctrl+F6 starts a new one; and an
// ordinary Esc ends the run with exit code 0, a recording failing on the way out
// included.
TEST_P(CaptureFolderFailure, TellsTheTruthOnceLeavesNoBrokenFileAndEndsWell) {
  const UnwritableFolder& c = GetParam();
  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  const fs::path shots = root_.path() / "shots";
  fs::create_directory(shots);
  if (c.readOnly) {
    fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    fs::permissions(shots, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
    setting_.asNobody = true;
  }
  setting_.fileSizeLimit = c.fileSizeLimit;
  setting_.standardOutput = "/dev/null";  // the banner is larger than a full disk takes
  // Named from the working folder, so that the lines stay short of a full disk's limit.
  Start(server, {"--capture-dir", "shots", "--video-size", "320x200"});
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared:\n" << Said();
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
  const auto nothing = [] {};
  const std::string failedShot = "galvorine: cannot save the screen as ";
  const std::string failedRecording = "galvorine: cannot write ";

  Press(x, {XK_F12});
  EXPECT_TRUE(WaitFor(
      5, [&] { return Count(Said(), failedShot) == 1; }, nothing))
      << Said();
  // The first recording fails by itself; the second, if its file opens at all, is
  // ended by the key before it fails, so that it fails as it is closed.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    Press(x, {XK_Control_L, XK_F6});
    if (attempt == 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (Title(x, window) != "GALVORINE") Press(x, {XK_Control_L, XK_F6});
    }
    EXPECT_TRUE(WaitFor(
        5, [&] { return Count(Said(), failedRecording) == attempt; }, nothing))
        << Said();
    EXPECT_TRUE(WaitFor(
        5, [&] { return Title(x, window) == "GALVORINE"; }, nothing))
        << "no recording runs: " << Title(x, window);
  }
  // A third still runs when Esc ends the demo: it fails as it is finished on the way out.
  Press(x, {XK_Control_L, XK_F6});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Press(x, {XK_Escape});
  const ProgramResult result = Finish(10);
  EXPECT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  if (c.fileSizeLimit > 0) {
    ASSERT_LT(result.err.size(), static_cast<std::size_t>(c.fileSizeLimit))
        << "standard error met the limit too:\n"
        << result.err;
  }

  EXPECT_EQ(Count(result.err, failedShot), 1) << result.err;
  EXPECT_EQ(Count(result.err, std::string(": ") + c.reason + "\n"), 4) << result.err;
  EXPECT_EQ(Count(result.err, failedRecording), 3) << result.err;
  for (const char* untrue : {"saved the screen", "recorded ", "kept "})
    EXPECT_EQ(result.err.find(untrue), std::string::npos) << untrue << " in\n" << result.err;
  // A recording is told of once its file is open, and then so is its removal.
  const int opened = Count(result.err, "galvorine: recording to ");
  if (c.readOnly) {
    EXPECT_EQ(opened, 0) << "no file was ever open:\n" << result.err;
  }
  EXPECT_EQ(opened, Count(result.err, ": none of it plays\n")) << result.err;
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(shots)) left.push_back(entry.path().string());
  EXPECT_EQ(left, std::vector<std::string>{}) << "nothing broken is left";
}

// A disk that fills while a recording runs: the recording stops by itself, says so
// once, and keeps the file, which plays as far as it says.
TEST_F(LiveProgram, ARecordingCutByAFullDiskKeepsWhatPlays) {
  PrivateXServer server(1280, 1024);
  REQUIRE_X_SERVER(server);
  Display* x = server.X();
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event, &error, &major, &minor)) << "no XTEST";
  const fs::path shots = root_.path() / "shots";
  setting_.fileSizeLimit = 128 * 1024;  // a second or two of a 320x200 recording
  setting_.standardOutput = "/dev/null";
  Start(server, {"--capture-dir", shots.string(), "--video-size", "320x200"});
  const Window window = WaitForWindow(x, "GALVORINE", 10, [] {});
  ASSERT_NE(window, 0u) << "no window appeared:\n" << Said();
  XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
  const auto nothing = [] {};
  Press(x, {XK_Control_L, XK_F6});
  ASSERT_TRUE(WaitFor(
      20, [&] { return Count(Said(), "galvorine: kept ") == 1; }, nothing))
      << Said();
  EXPECT_TRUE(WaitFor(
      5, [&] { return Title(x, window) == "GALVORINE"; }, nothing))
      << "the recording stopped: " << Title(x, window);
  Press(x, {XK_Escape});
  const ProgramResult result = Finish(10);
  EXPECT_EQ(result.exitCode, 0) << result.err;

  const std::vector<fs::path> recordings = FilesEnding(shots, ".mkv");
  ASSERT_EQ(recordings.size(), 1u);
  const std::string path = recordings[0].string();
  EXPECT_EQ(Count(result.err, "galvorine: cannot write " + path + ": File too large\n"), 1)
      << result.err;
  EXPECT_EQ(result.err.find("recorded "), std::string::npos) << result.err;
  const std::string kept = "galvorine: kept " + path + ": it plays up to ";
  const std::size_t at = result.err.find(kept);
  ASSERT_NE(at, std::string::npos) << result.err;
  EXPECT_GT(at, result.err.find("galvorine: cannot write ")) << "after the failure";
  const double claimed = std::stod(result.err.substr(at + kept.size()));
  std::vector<DecodedPicture> pictures;
  std::string decodeError;
  ASSERT_TRUE(ReadPictures(path, false, pictures, decodeError)) << decodeError;
  ASSERT_FALSE(pictures.empty());
  EXPECT_GT(claimed, 0.0);
  EXPECT_NEAR(claimed, pictures.back().time, 0.5) << pictures.size() << " pictures";
}

INSTANTIATE_TEST_SUITE_P(
    LiveProgram, CaptureFolderFailure,
    testing::Values(UnwritableFolder{"ReadOnly", true, 0, "Permission denied"},
                    // Short of the PNG's header and palette alone (821 bytes) and a few
                    // bytes more: no screen fits, nor a video's header and first
                    // picture, while the few lines of failures do.
                    UnwritableFolder{"Full", false, 850, "File too large"}),
    [](const testing::TestParamInfo<UnwritableFolder>& info) { return info.param.name; });

}  // namespace

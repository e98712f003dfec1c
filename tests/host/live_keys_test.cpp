// The built program in a window on a private virtual display, used as a viewer
// would: started with the window's options, typed at with XTEST, looked at from
// outside (its size, its title, its pixels, its icon). Without Xvfb the tests skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "banner_text.h"
#include "run_program.h"
#include "tests/support/temp_folder.h"

// Xlib's macros (None, Bool, Status) last, after every header they could break.
#include "private_x_server.h"
// XTEST after Xlib, which it needs.
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#if defined(__SANITIZE_ADDRESS__)
// The X and D-Bus libraries keep allocations to the end of the program started.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#define REQUIRE_XVFB() \
  if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)"

class LiveViewer : public testing::Test {
 protected:
  // Starts the program with `args` on a display of width x height and waits for its
  // window; false (after a test failure) when none appears.
  bool Start(int width, int height, const std::vector<std::string>& args) {
    server_ = std::make_unique<PrivateXServer>(width, height);
    EXPECT_TRUE(server_->Running()) << "Xvfb did not start";
    if (!server_->Running()) return false;
    const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
    for (const char* name : {"breath.MTP", "breath.MTI"})
      fs::copy_file(songs / name, root_.path() / name, fs::copy_options::overwrite_existing);
    // Each start a first start: nothing remembered of the window before.
    fs::remove_all(root_.path() / "config");
    run_ = StartProgram(args,
                        {root_.path().string(),
                         {"DISPLAY=" + server_->Name(), "SDL_VIDEODRIVER=x11",
                          "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"},
                         {"WAYLAND_DISPLAY"}},
                        root_.path().string());
    started_ = true;
    window_ = WaitForWindow(X(), "GALVORINE", 10, [] {});
    EXPECT_NE(window_, 0u) << "no window appeared";
    if (window_ == 0) return false;
    XSetInputFocus(X(), window_, RevertToPointerRoot, CurrentTime);
    // The first frames drawn.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return true;
  }
  Display* X() const { return server_->X(); }

  void Type(KeySym key) {
    const KeyCode code = XKeysymToKeycode(X(), key);
    XTestFakeKeyEvent(X(), code, True, CurrentTime);
    XTestFakeKeyEvent(X(), code, False, CurrentTime);
    XFlush(X());
  }
  // Waits up to `seconds` for the title to contain `text` (or, with want false,
  // not to); true when it did.
  bool TitleBecomes(const std::string& text, bool want = true, double seconds = 3) {
    for (auto until = Clock::now() + std::chrono::duration<double>(seconds);
         Clock::now() < until;) {
      if ((Title(X(), window_).find(text) != std::string::npos) == want) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Ends the program with Esc; it must end as always, with its banner.
  void EndWithEsc() {
    Type(XK_Escape);
    ProgramResult result = Finish(10);
    EXPECT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Utf8Banner());
  }
  ProgramResult Finish(double seconds) {
    started_ = false;
    return FinishProgramWithin(run_, seconds);
  }
  void TearDown() override {
    if (started_) Finish(0);
  }

  TempFolder root_;
  std::unique_ptr<PrivateXServer> server_;
  ProgramRun run_;
  bool started_ = false;
  Window window_ = 0;
};

// The rows and columns of a grab that are not all black.
struct Lit {
  int left, top, right, bottom;  // inclusive; left > right when nothing is lit
};
Lit LitArea(const Grab& grab) {
  Lit lit = {grab.width, grab.height, -1, -1};
  for (int y = 0; y < grab.height; ++y) {
    for (int x = 0; x < grab.width; ++x) {
      if (grab.At(x, y).Black()) continue;
      lit = {std::min(lit.left, x), std::min(lit.top, y), std::max(lit.right, x),
             std::max(lit.bottom, y)};
    }
  }
  return lit;
}

// Each size option opens the window it names, with the picture in its place: the
// lit part of the screen (the caption spans nearly all of its width) within the
// fitted picture, and black all round it.
TEST_F(LiveViewer, SizeOptionsOpenTheWindowTheyName) {
  struct Case {
    std::vector<std::string> args;
    int width, height;             // the window
    int left, top, right, bottom;  // the fitted picture, right and bottom excluded
  };
  const Case cases[] = {
      {{"--scale", "2"}, 640, 480, 0, 0, 640, 480},
      {{"--scale", "2", "--square-pixels"}, 640, 400, 0, 0, 640, 400},
      {{"--window-size", "700x500"}, 700, 500, 16, 0, 683, 500},
      {{"--window-size", "960x720", "--pixel-perfect"}, 960, 720, 0, 60, 960, 660},
      {{"--window-size", "1000x500", "--square-pixels"}, 1000, 500, 100, 0, 900, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.args[0] << " " << c.args[1]);
    REQUIRE_XVFB();
    ASSERT_TRUE(Start(1280, 1024, c.args));
    const Grab grab = GrabWindow(X(), window_);
    EXPECT_EQ(grab.width, c.width);
    EXPECT_EQ(grab.height, c.height);
    const Lit lit = LitArea(grab);
    EXPECT_GE(lit.left, c.left);
    EXPECT_GE(lit.top, c.top);
    EXPECT_LT(lit.right, c.right);
    EXPECT_LT(lit.bottom, c.bottom);
    // The caption's first letter starts at the picture's left edge.
    EXPECT_LE(lit.left, c.left + (c.right - c.left) / 100) << "the picture is not where it fits";
    EndWithEsc();
  }
}

// F10: whole pixels only, and back. In a 960x720 window the 4:3 picture fills it;
// with whole pixels it is 960x600 (3x3 per pixel) between black bands, every
// emulated pixel one even block.
TEST_F(LiveViewer, F10SwitchesToWholePixelsAndBack) {
  REQUIRE_XVFB();
  ASSERT_TRUE(Start(1280, 1024, {"--window-size", "960x720"}));
  // The caption, emulated rows 8 to 15, lies at 38 to 77 when fitted, 84 to 107 in whole pixels.
  auto captionRowsLit = [&](const Grab& grab, int from, int to) {
    int lit = 0;
    for (int y = from; y < to; ++y) {
      for (int x = 0; x < grab.width; ++x) lit += !grab.At(x, y).Black();
    }
    return lit;
  };
  const Grab fitted = GrabWindow(X(), window_);
  EXPECT_GT(captionRowsLit(fitted, 38, 60), 0);
  EXPECT_EQ(LitArea(fitted).top < 60, true);

  Type(XK_F10);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const Grab whole = GrabWindow(X(), window_);
  const Lit lit = LitArea(whole);
  EXPECT_GE(lit.top, 60) << "no black band above";
  EXPECT_LT(lit.bottom, 660) << "no black band below";
  EXPECT_GT(captionRowsLit(whole, 84, 108), 0);
  for (int y = 60; y < 660; y += 3) {
    for (int x = 0; x < 960; x += 3) {
      const Rgb corner = whole.At(x, y);
      for (int k = 1; k < 9; ++k) {
        ASSERT_EQ(whole.At(x + k % 3, y + k / 3), corner) << "block at " << x << "," << y;
      }
    }
  }

  Type(XK_F10);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_LT(LitArea(GrabWindow(X(), window_)).top, 60) << "F10 again did not fit it again";
  EndWithEsc();
}

// P pauses: the title says so and the picture stands still; "." moves it on by a
// frame and it stands still again; P goes on.
// The picture alone: the notices over it come and go while it stands still.
TEST_F(LiveViewer, PauseHoldsThePictureAndStepsAFrame) {
  REQUIRE_XVFB();
  ASSERT_TRUE(Start(1280, 1024, {"--window-size", "640x480", "--no-osd"}));
  Type(XK_p);
  ASSERT_TRUE(TitleBecomes("paused")) << Title(X(), window_);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Grab held = GrabWindow(X(), window_);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_TRUE(GrabWindow(X(), window_) == held) << "the picture moved while paused";

  Type(XK_period);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Grab stepped = GrabWindow(X(), window_);
  EXPECT_FALSE(stepped == held) << "a step did not move the picture";
  EXPECT_NE(Title(X(), window_).find("paused"), std::string::npos);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(GrabWindow(X(), window_) == stepped) << "more than one frame after the step";

  Type(XK_Pause);
  ASSERT_TRUE(TitleBecomes("paused", false)) << Title(X(), window_);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(GrabWindow(X(), window_) == stepped) << "the picture did not go on";
  // Paused again, Esc still ends the demo.
  Type(XK_p);
  ASSERT_TRUE(TitleBecomes("paused"));
  EndWithEsc();
}

// The volume keys show the level in the title for a moment.
TEST_F(LiveViewer, VolumeKeysShowTheLevelInTheTitle) {
  REQUIRE_XVFB();
  ASSERT_TRUE(Start(1280, 1024, {"--window", "--volume", "50"}));
  Type(XK_minus);
  EXPECT_TRUE(TitleBecomes("volume 40%")) << Title(X(), window_);
  Type(XK_KP_Add);
  Type(XK_equal);
  EXPECT_TRUE(TitleBecomes("volume 60%")) << Title(X(), window_);
  Type(XK_m);
  EXPECT_TRUE(TitleBecomes("muted")) << Title(X(), window_);
  EXPECT_TRUE(TitleBecomes("muted", false, 4)) << "the level stays in the title";
  EXPECT_EQ(Title(X(), window_), "GALVORINE");
  EndWithEsc();
}

// --crt: the caption's rows of light are split by dark scanlines, two lines of the
// beam to each emulated row where the window is high enough; the crisp picture has
// none.
TEST_F(LiveViewer, CrtLookDrawsScanlines) {
  REQUIRE_XVFB();
  auto valleysDownTheCaption = [&](const std::vector<std::string>& args) {
    EXPECT_TRUE(Start(1600, 1200, args));
    const Grab grab = GrabWindow(X(), window_);
    EndWithEsc();
    // Emulated rows 8 to 15, six window rows each: the light of each window row,
    // a run of equal values counting once, and the valleys between.
    std::vector<long> light;
    for (int y = 48; y < 96; ++y) {
      long sum = 0;
      for (int x = 0; x < grab.width; ++x) sum += grab.At(x, y).r + grab.At(x, y).g;
      if (light.empty() || light.back() != sum) light.push_back(sum);
    }
    int valleys = 0;
    for (std::size_t k = 1; k + 1 < light.size(); ++k) {
      valleys += light[k] < light[k - 1] && light[k] < light[k + 1];
    }
    return valleys;
  };
  const int crt = valleysDownTheCaption({"--window-size", "1600x1200", "--crt"});
  const int crisp = valleysDownTheCaption({"--window-size", "1600x1200"});
  EXPECT_GE(crt, 14) << "16 lines of the beam for 8 emulated rows";
  EXPECT_LE(crisp, 7);
}

// The window carries the program's icon: square, mostly dark, with the logo's greens.
TEST_F(LiveViewer, WindowHasTheLogoIcon) {
  REQUIRE_XVFB();
  ASSERT_TRUE(Start(1280, 1024, {"--window"}));
  const Atom icon = XInternAtom(X(), "_NET_WM_ICON", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(X(), window_, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr) << "no icon";
  const auto* words = reinterpret_cast<const unsigned long*>(data);  // 32-bit items as longs
  ASSERT_GE(count, 2u);
  const unsigned long width = words[0], height = words[1];
  EXPECT_EQ(width, 64u);
  EXPECT_EQ(height, 64u);
  int green = 0;
  for (unsigned long k = 2; k < count; ++k) {
    const unsigned long p = words[k];
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    green += g > 128 && g > 2 * r && g > 2 * b;
  }
  XFree(data);
  EXPECT_GT(green, 40) << "the logo's green lines";
  EXPECT_LT(green, 64 * 64 / 2);
  EndWithEsc();
}

}  // namespace

// The host's own keys through the real SDL event path of a live window (SDL's dummy
// video driver, so no display is needed): they never reach the PC's key buffer; the
// pause holds the machine between two frames with its timeline standing still, and
// a step lets exactly one frame run.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "hosts/live.h"
#include "hosts/options.h"
#include "machine/host.h"
#include "machine/reset.h"
#include "machine/timeline.h"
#include "pc/frame_pacing.h"
#include "pc/keyboard.h"
#include "platform/hosts/live/live_audio_internal.h"
#include "platform/hosts/live/live_window_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

void Press(SDL_Scancode scancode, Uint16 modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
}

// Presses the key from another thread after a while, as a viewer would while the
// frame loop is held.
std::thread PressLater(SDL_Scancode scancode, int milliseconds) {
  return std::thread([=] {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    Press(scancode);
  });
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class HostKeys : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Options() = PlatformOptions();
    Options().window = true;
    UseHost(kLiveHost);
    StartRealClock();
    ASSERT_TRUE(Host().openDisplay());
    ResetKeyboard();
    SetLiveVolume(100);
    SetLiveMuted(false);
  }
  void TearDown() override {
    Host().closeDisplay();
    UseHost({});
    ResetClock();
    ResetKeyboard();
    SetLiveVolume(100);
    SetLiveMuted(false);
  }
};

TEST_F(HostKeys, NeverReachTheDemoWhileTheOthersDo) {
  struct Case {
    SDL_Scancode key;
    Uint16 modifiers;
    std::string pcKey;  // what the demo reads: "" for a key of the host
  };
  const Case cases[] = {
      {SDL_SCANCODE_F10, KMOD_NONE, ""},
      {SDL_SCANCODE_M, KMOD_NONE, ""},
      {SDL_SCANCODE_M, KMOD_LSHIFT, ""},
      {SDL_SCANCODE_MINUS, KMOD_NONE, ""},
      {SDL_SCANCODE_EQUALS, KMOD_NONE, ""},
      {SDL_SCANCODE_KP_MINUS, KMOD_NONE, ""},
      {SDL_SCANCODE_KP_PLUS, KMOD_NONE, ""},
      {SDL_SCANCODE_P, KMOD_NONE, ""},
      {SDL_SCANCODE_P, KMOD_NONE, ""},
      {SDL_SCANCODE_PAUSE, KMOD_NONE, ""},
      {SDL_SCANCODE_PAUSE, KMOD_NONE, ""},
      {SDL_SCANCODE_PERIOD, KMOD_NONE, ""},
      {SDL_SCANCODE_F11, KMOD_NONE, ""},
      {SDL_SCANCODE_F11, KMOD_NONE, ""},
      // With Ctrl or Alt the letters and signs are the PC's keys as before.
      {SDL_SCANCODE_M, KMOD_LCTRL, "\r"},
      {SDL_SCANCODE_P, KMOD_LCTRL, "\x10"},
      {SDL_SCANCODE_A, KMOD_NONE, "a"},
      {SDL_SCANCODE_F2, KMOD_NONE, std::string("\0<", 2)},
      // The key help: F1 and ? open it, and the key after closes it and does nothing else.
      {SDL_SCANCODE_F1, KMOD_NONE, ""},
      {SDL_SCANCODE_A, KMOD_NONE, ""},
      {SDL_SCANCODE_SLASH, KMOD_LSHIFT, ""},
      {SDL_SCANCODE_M, KMOD_NONE, ""},
      {SDL_SCANCODE_SLASH, KMOD_NONE, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scancode " << c.key << " modifiers " << c.modifiers);
    Press(c.key, c.modifiers);
    Host().pumpEvents();
    EXPECT_EQ(ReadKey(), c.pcKey);
    EXPECT_EQ(ReadKey(), "");
  }
  // What the keys did: M twice, down twice, up twice, and the pause keys in pairs.
  EXPECT_EQ(LiveVolume(), 100);
  EXPECT_FALSE(LiveMuted());
  EXPECT_TRUE(!PauseWanted());
}

TEST_F(HostKeys, VolumeKeysTurnTheLevelWithinItsBounds) {
  for (int k = 0; k < 3; ++k) Press(SDL_SCANCODE_MINUS);
  Host().pumpEvents();
  EXPECT_EQ(LiveVolume(), 70);
  Press(SDL_SCANCODE_M);
  Host().pumpEvents();
  EXPECT_TRUE(LiveMuted());
  EXPECT_EQ(LiveVolume(), 70) << "muting keeps the level";
  Press(SDL_SCANCODE_EQUALS);
  Host().pumpEvents();
  EXPECT_FALSE(LiveMuted()) << "turning up unmutes";
  EXPECT_EQ(LiveVolume(), 80);
  for (int k = 0; k < 15; ++k) Press(SDL_SCANCODE_KP_PLUS);
  Host().pumpEvents();
  EXPECT_EQ(LiveVolume(), 100);
  for (int k = 0; k < 15; ++k) Press(SDL_SCANCODE_KP_MINUS);
  Host().pumpEvents();
  EXPECT_EQ(LiveVolume(), 0);
}

// Paused during a frame, the machine stops at the next frame's wait, however long
// the viewer looks, and the machine's time does not move meanwhile.
TEST_F(HostKeys, PauseHoldsTheMachineWithItsTimeStandingStill) {
  Press(SDL_SCANCODE_PAUSE);
  Host().pumpEvents();
  ASSERT_TRUE(PauseWanted());
  std::thread viewer = PressLater(SDL_SCANCODE_P, 400);
  const double machineBefore = MachineTime();
  const Clock::time_point start = Clock::now();
  BeginFrameWait();
  const double held = SecondsSince(start);
  const double machinePassed = MachineTime() - machineBefore;
  EndFrameWait();
  viewer.join();
  EXPECT_GE(held, 0.35) << "the frame was not held";
  EXPECT_LT(machinePassed, 0.1) << "the machine's time went on while it was held";
  EXPECT_FALSE(PauseWanted());
  // Not paused, a frame's wait goes by at once.
  const Clock::time_point again = Clock::now();
  BeginFrameWait();
  EndFrameWait();
  EXPECT_LT(SecondsSince(again), 0.1);
}

// A step lets one frame run, and the machine is held again at the next one.
TEST_F(HostKeys, AStepRunsExactlyOneFrame) {
  Press(SDL_SCANCODE_P);
  Host().pumpEvents();
  std::thread step = PressLater(SDL_SCANCODE_PERIOD, 200);
  Clock::time_point start = Clock::now();
  BeginFrameWait();
  EndFrameWait();
  step.join();
  EXPECT_GE(SecondsSince(start), 0.15);
  EXPECT_TRUE(PauseWanted()) << "a step keeps the machine paused";

  std::thread goOn = PressLater(SDL_SCANCODE_PAUSE, 300);
  start = Clock::now();
  BeginFrameWait();
  EndFrameWait();
  goOn.join();
  EXPECT_GE(SecondsSince(start), 0.25) << "the frame after the step was not held";
  EXPECT_FALSE(PauseWanted());
}

// Esc while held: the demo must be able to read it and end.
TEST_F(HostKeys, EscWhileHeldGoesOnAndReachesTheDemo) {
  Press(SDL_SCANCODE_P);
  Host().pumpEvents();
  std::thread esc = PressLater(SDL_SCANCODE_ESCAPE, 200);
  BeginFrameWait();
  EndFrameWait();
  esc.join();
  EXPECT_FALSE(PauseWanted());
  EXPECT_EQ(ReadKey(), "\x1b");
}

}  // namespace

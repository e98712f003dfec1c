// A flood of key events within one frame, through the real SDL event path of a live
// window (SDL's dummy video driver, so no display is needed).
#include <SDL.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>

#include "hosts/live.h"
#include "hosts/options.h"
#include "machine/host.h"
#include "machine/keys.h"
#include "machine/reset.h"
#include "pc/keyboard.h"

namespace {

void PressKey(SDL_Scancode scancode, SDL_Keycode sym) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = sym;
  // SDL's own queue is bounded too; when it is full the host takes what is there.
  while (SDL_PushEvent(&event) != 1) Host().pumpEvents();
}

// 100,000 presses of A, handed to the host in the batches a busy frame would see.
void Flood() {
  for (int press = 0; press < 100000; ++press) {
    PressKey(SDL_SCANCODE_A, SDLK_a);
    if (press % 4096 == 4095) Host().pumpEvents();
  }
  Host().pumpEvents();
}

TEST(KeyFlood, KeepsFifteenKeysGrowsNoMemoryAndALaterEscStillArrives) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  Options().window = true;
  UseHost(kLiveHost);
  ASSERT_TRUE(Host().openDisplay());
  ResetKeyboard();

  Flood();  // the first flood lets SDL and the host reach their working sizes
  while (!ReadKey().empty()) {
  }
  const std::size_t before = mallinfo2().uordblks;
  Flood();
  const std::size_t after = mallinfo2().uordblks;
  EXPECT_LT(after, before + 64 * 1024) << "memory grew with the flood";

  for (int key = 0; key < kKeyBufferSize; ++key) EXPECT_EQ(ReadKey(), "a") << key;
  EXPECT_EQ(ReadKey(), "") << "more than the buffer's 15 keys were kept";

  // Once the scroller has taken the keys, an Esc typed later gets through.
  PressKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  Host().pumpEvents();
  EXPECT_EQ(ReadKey(), "\x1b");

  Host().closeDisplay();
  UseHost({});
}

}  // namespace

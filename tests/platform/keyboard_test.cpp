// The keyboard buffer: 15 keys, first in first out, never waiting, never growing.
#include "pc/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/keys.h"
#include "machine/reset.h"

namespace {

// The buffer outlives a single test, so it is emptied on both sides: leftover keys would spoil the
// counts here or in whichever test runs next.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetKeyboard(); }
  void TearDown() override { ResetKeyboard(); }
};

TEST_F(KeyboardTest, EmptyBufferReadsEmptyAtOnce) {
  EXPECT_EQ(ReadKey(), "");
}

TEST_F(KeyboardTest, FloodKeepsTheFirstFifteen) {
  int kept = 0;
  // Adding up PushKey's results counts the accepted keys. Those are 'a' to 'o', so a flood that
  // overwrote old keys would show below as wrong letters.
  for (int i = 0; i < 100000; ++i) kept += PushKey(std::string(1, static_cast<char>('a' + i % 26)));
  EXPECT_EQ(kept, kKeyBufferSize);
  for (int i = 0; i < kKeyBufferSize; ++i) EXPECT_EQ(ReadKey(), std::string(1, 'a' + i));
  EXPECT_EQ(ReadKey(), "");
}

TEST_F(KeyboardTest, KeysComeOutAsTheyWentIn) {
  // The length is given because a string built from the literal alone would stop at its leading
  // zero byte.
  const std::vector<std::string> keys = {"\x1b", std::string("\0\x3B", 2), "x",
                                         std::string("\0\x48", 2), "\r"};
  // Many rounds, so the ring wraps around its end.
  for (int round = 0; round < 10; ++round) {
    for (const auto& k : keys) ASSERT_TRUE(PushKey(k));
    for (const auto& k : keys) ASSERT_EQ(ReadKey(), k);
  }
  EXPECT_EQ(ReadKey(), "");
}

TEST_F(KeyboardTest, OnlyKeysOfOneOrTwoBytesAreTaken) {
  EXPECT_FALSE(PushKey(""));
  EXPECT_FALSE(PushKey("abc"));
  EXPECT_EQ(ReadKey(), "");
}

}  // namespace

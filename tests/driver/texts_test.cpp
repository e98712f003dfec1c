/*
 * Pins down the sizes, character ranges and end blanks of the texts, so an edit that shifts any of
 * them fails here. Message 2 is checked twice: joined into one string for its overall shape, then
 * piece by piece for where it is divided.
 */
#include "driver/texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string JoinedMessage2() {
  std::string joined;
  for (std::string_view piece : Message2Pieces) joined += piece;
  return joined;
}

// A text of blanks alone counts in full, here and in TrailingBlanks.
std::size_t LeadingBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? s.size() : first;
}

std::size_t TrailingBlanks(std::string_view s) {
  const std::size_t last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? s.size() : s.size() - 1 - last;
}

// The lengths fix the timing (Phase 1 runs 191 characters, one pass of message 2
// 553, the caption fills one text row), and the character ranges keep every text
// printable; message 1 leaves out the five codes above 'y'.
TEST(Texts, HaveTheirLengthsCharacterRangesAndBlankEnds) {
  // Must outlive the cases below, which only hold a view of it.
  const std::string message2 = JoinedMessage2();
  struct Case {
    const char* name;
    std::string_view text;
    std::size_t length;
    char highest;
    std::size_t leading, trailing;
  };
  const Case cases[] = {
      {"message 1", Message1, 192, 'y', 0, 0},
      {"message 2", message2, 553, '~', 4, 43},
      {"caption", Caption, 40, '~', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text.size(), c.length);
    // Codes above 127 are caught whether char is signed or not: they are either negative, so below
    // the blank, or above the highest allowed.
    const auto outside = std::find_if(c.text.begin(), c.text.end(),
                                      [&](char ch) { return ch < ' ' || ch > c.highest; });
    EXPECT_EQ(outside, c.text.end()) << "character " << (outside - c.text.begin()) + 1;
    EXPECT_EQ(LeadingBlanks(c.text), c.leading);
    EXPECT_EQ(TrailingBlanks(c.text), c.trailing);
  }
}

TEST(Texts, MessageTwoIsKeptInPiecesOfFixedLengths) {
  const std::size_t lengths[] = {Message2Pieces[0].size(), Message2Pieces[1].size(),
                                 Message2Pieces[2].size(), Message2Pieces[3].size()};
  // The pieces add up to the 553 characters checked above. A character moved from one piece to the
  // next would keep that sum and fail only here.
  EXPECT_EQ(std::vector<std::size_t>(std::begin(lengths), std::end(lengths)),
            (std::vector<std::size_t>{199, 172, 78, 104}));
}

}  // namespace

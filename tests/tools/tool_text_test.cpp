// User text in the tools' messages: escaped where a terminal would act on it, cut
// where it would flood one.
#include "toolcommon/tool_text.h"

#include <gtest/gtest.h>

#include <string>

#include "console/printable.h"

namespace {

TEST(ToolText, ControlsAndBrokenUtf8AreEscapedTheRestKept) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"attack", "attack"},
      {"\x1b]0;title\a", "\\x1b]0;title\\x07"},  // would retitle the terminal
      {"a\tb\r\n", "a\\x09b\\x0d\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},  // U+009B, the C1 control sequence introducer
      {"caf\xc3\xa9 \xe2\x99\xab", "caf\xc3\xa9 \xe2\x99\xab"},  // letters and signs stay
      {"\xff\xc3", "\\xff\\xc3"},                                // not UTF-8, cut short
      {"\xc0\xaf", "\\xc0\\xaf"},                                // an overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                       // a surrogate
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.shown) << c.shown;
}

TEST(ToolText, LongWordsAreCutAtACharacter) {
  const std::string forty(kShownWordBytes, 'a');
  EXPECT_EQ(ShownWord(forty), forty);
  EXPECT_EQ(ShownWord(forty + "b"), forty + "...");
  // A two-byte letter across the cut is left out whole.
  const std::string across = std::string(kShownWordBytes - 1, 'a') + "\xc3\xa9";
  EXPECT_EQ(ShownWord(across), std::string(kShownWordBytes - 1, 'a') + "...");
  EXPECT_EQ(ShownWord(std::string(5000, '\x1b')), [] {
    std::string shown;
    for (std::size_t k = 0; k < kShownWordBytes; ++k) shown += "\\x1b";
    return shown + "...";
  }());
}

TEST(ToolText, OneByteOrderMarkIsSkipped) {
  EXPECT_EQ(WithoutByteOrderMark("\xef\xbb\xbfrun G"), "run G");
  EXPECT_EQ(WithoutByteOrderMark("\xef\xbb\xbf\xef\xbb\xbf"), "\xef\xbb\xbf");
  EXPECT_EQ(WithoutByteOrderMark("\xef\xbb"), "\xef\xbb");
  EXPECT_EQ(WithoutByteOrderMark(""), "");
}

}  // namespace

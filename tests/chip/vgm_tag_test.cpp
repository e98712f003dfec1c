// The GD3 tag both VGM writers end their files with: its eleven fields in the
// format's order, and a title or author of any UTF-8 (a song text's own words)
// turned into UTF-16, with U+FFFD for every byte that starts no valid sequence.
#include "recorders/vgm_tag.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Units = std::vector<std::uint16_t>;

// Reads four bytes with no bounds check, so the caller must know that at + 3 is inside the vector.
// The top byte is made unsigned before its shift because 0x80 or more, moved up 24 bits as an int,
// would not fit.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The tag's strings, each as its UTF-16 units up to its terminator.
std::vector<Units> Fields(const std::vector<std::uint8_t>& tag) {
  // One field is open from the start, so the first unit has somewhere to go.
  std::vector<Units> fields(1);
  // The text starts after the 12 header bytes: the mark, the version and the length, four each.
  for (std::size_t at = 12; at + 1 < tag.size(); at += 2) {
    const auto unit = static_cast<std::uint16_t>(tag[at] | tag[at + 1] << 8);
    // A zero unit closes the current field and opens the next, so two zeros in a row yield an
    // empty field.
    if (unit == 0) {
      fields.emplace_back();
    } else {
      fields.back().push_back(unit);
    }
  }
  fields.pop_back();  // after the last terminator
  return fields;
}

// Widens char by char, which is right only below 0x80: where char is signed, a higher byte would
// become 0xFFxx.
Units Ascii(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(VgmTag, ElevenFieldsInTheFormatsOrderAfterItsHeader) {
  const std::vector<std::uint8_t> tag = MakeVgmTag({"breath", "someone", "galvorine-song"});
  // Stops the test here if the header is short, since the reads at 4 and 8 are unchecked.
  ASSERT_GE(tag.size(), 12u);
  EXPECT_EQ(std::string(tag.begin(), tag.begin() + 4), "Gd3 ");
  EXPECT_EQ(Le32(tag, 4), 0x100u) << "version 1.00";
  EXPECT_EQ(Le32(tag, 8), tag.size() - 12) << "the text's length";
  EXPECT_EQ(tag.size() % 2, 0u);
  const std::vector<Units> expected = {Ascii("breath"),
                                       {},
                                       Ascii("GALVORINE"),
                                       {},
                                       Ascii("IBM PC/AT (AdLib)"),
                                       {},
                                       Ascii("someone"),
                                       {},
                                       {},
                                       Ascii("galvorine-song"),
                                       {}};
  EXPECT_EQ(Fields(tag), expected);
}

// The surrogate pair worked out: F0 9D 84 9E is U+1D11E; less 0x10000 that leaves 0xD11E, whose
// upper bits 0x34 give D834 and lower ten bits 0x11E give DD1E.
TEST(VgmTag, TitlesOfAnyUtf8BecomeUtf16AndBrokenBytesTheReplacement) {
  constexpr std::uint16_t kBad = 0xFFFD;
  const struct {
    const char* name;
    std::string utf8;
    Units utf16;
  } cases[] = {
      {"ASCII", "Ab 1", {'A', 'b', ' ', '1'}},
      {"two bytes", "\xC3\xA9", {0x00E9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes, a surrogate pair", "\xF0\x9D\x84\x9E", {0xD834, 0xDD1E}},
      {"the last code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
      {"a byte that starts nothing",
       "a\xFF"
       "b",
       {'a', kBad, 'b'}},
      {"a lone continuation byte", "\x80", {kBad}},
      {"cut short at the end", "a\xC3", {'a', kBad}},
      {"cut short by a new character",
       "\xE2\x82"
       "a",
       {kBad, kBad, 'a'}},
      {"an overlong form", "\xC0\x80", {kBad, kBad}},
      {"an overlong three-byte form", "\xE0\x80\xAF", {kBad, kBad, kBad}},
      {"a surrogate's own code", "\xED\xA0\x80", {kBad, kBad, kBad}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Units> fields = Fields(MakeVgmTag({c.utf8, c.utf8, ""}));
    // Guards the indexing of fields 0 and 6 below.
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(fields[0], c.utf16) << "title";
    EXPECT_EQ(fields[6], c.utf16) << "author";
  }
}

}  // namespace

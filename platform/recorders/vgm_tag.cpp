/*
 * Builds the tag that closes a VGM file, as bytes in memory. Room for the header comes first, each
 * field is then converted from UTF-8 and appended, and the header is filled in last because it
 * holds the length of the text. The helpers append to the vector they are given and keep no state.
 */
#include "recorders/vgm_tag.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr std::uint32_t kGd3Version = 0x100;  // 1.00
constexpr std::size_t kGd3HeaderBytes = 12;   // "Gd3 ", the version, the text's length
constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr std::uint32_t kLastCodePoint = 0x10FFFF;
constexpr std::uint32_t kFirstSurrogate = 0xD800, kPastSurrogates = 0xE000;
constexpr std::uint32_t kLowSurrogate = 0xDC00;
constexpr std::uint32_t kFirstPastBmp = 0x10000;

void Put(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
  out.insert(out.end(), bytes);
}

void PutUnit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
  Put(out, {static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(unit >> 8)});
}

// UTF-8 to null-terminated UTF-16LE. An overlong form, a surrogate's code and
// anything past U+10FFFF are no valid sequence either.
void PutUtf16(std::vector<std::uint8_t>& out, const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80       ? 1
                       : lead >> 5 == 6  ? 2
                       : lead >> 4 == 14 ? 3
                       : lead >> 3 == 30 ? 4
                                         : 0;
    // A lone byte keeps its seven bits: the shift would leave a mask of 0x3F and turn 'A' (0x41)
    // into 1.
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = next >> 6 == 2;
      point = point << 6 | (next & 0x3F);
    }
    static constexpr std::uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || point < kLeast[length] || point > kLastCodePoint ||
        (point >= kFirstSurrogate && point < kPastSurrogates)) {
      PutUnit(out, kReplacement);
      // Just one byte is skipped, so C3 41 gives U+FFFD and then 'A' instead of losing the letter.
      ++i;
      continue;
    }
    // Past 16 bits a code takes two units: U+1F3B5 leaves 0xF3B5, whose upper bits give D83C and
    // low ten DFB5.
    if (point >= kFirstPastBmp) {
      PutUnit(out, kFirstSurrogate + ((point - kFirstPastBmp) >> 10));
      PutUnit(out, kLowSurrogate + ((point - kFirstPastBmp) & 0x3FF));
    } else {
      PutUnit(out, point);
    }
    i += length;
  }
  // Empty text still gets its terminator, which keeps the fields after it in their places.
  PutUnit(out, 0);
}

// The format stores its numbers least significant byte first.
void PutLittleEndian32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> MakeVgmTag(const VgmTrack& track) {
  const std::string fields[11] = {track.title, "",           "GALVORINE", "", "IBM PC/AT (AdLib)",
                                  "",          track.author, "",          "", track.madeBy,
                                  ""};
  std::vector<std::uint8_t> tag(kGd3HeaderBytes);
  for (const std::string& field : fields) PutUtf16(tag, field);
  std::memcpy(tag.data(), "Gd3 ", 4);
  PutLittleEndian32(&tag[4], kGd3Version);
  // Counts the text with its terminators, but not the header's own 12 bytes.
  PutLittleEndian32(&tag[8], static_cast<std::uint32_t>(tag.size() - kGd3HeaderBytes));
  return tag;
}

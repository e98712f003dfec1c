/*
 * Turns voice lists and start rows from text into checked values, and mutes the voices left out by
 * editing the pattern table in place.
 */
#include "song/voices.h"

#include <charconv>

#include "pc/opl2.h"

namespace {

// A whole decimal number from first to last, within 0 to limit.
std::optional<int> Number(std::string_view text, int limit) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars takes a minus sign and stops quietly at the first other character, so "-1" fails on
  // range and "3x" on stop.
  if (text.empty() || error != std::errc() || stop != end || value < 0 || value > limit)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<VoiceSet> ParseVoiceList(std::string_view text) {
  VoiceSet voices{};
  for (;;) {
    const std::size_t comma = text.find(',');
    // Without a comma, npos makes substr take the rest. "2,,4" and "2," yield an empty piece and
    // fail; "2,2" just sets voice 2 twice.
    auto channel = Number(text.substr(0, comma), kSongChannels - 1);
    if (!channel) return std::nullopt;
    voices[*channel] = true;
    if (comma == std::string_view::npos) return voices;
    text.remove_prefix(comma + 1);
  }
}

std::optional<int> ParseRow(std::string_view text) {
  return Number(text, kSongRows - 1);
}

std::string VoiceListText(const VoiceSet& voices) {
  std::string text;
  for (int ch = 0; ch < kSongChannels; ++ch) {
    if (!voices[ch]) continue;
    if (!text.empty()) text += ",";
    text += std::to_string(ch);
  }
  return text.empty() ? "none" : text;
}

void SilenceVoices(std::span<std::uint8_t> pattern, const VoiceSet& heard) {
  for (int ch = 0; ch < kSongChannels; ++ch) {
    if (heard[ch]) continue;
    for (int row = 0; row < kPatternRows; ++row) {
      const int at = PatternCellByte(ch, row);
      // Masking an empty cell could stop it matching the empty marker, turning it into an event.
      if (pattern[at] == kEmptyCellByte && pattern[at + 1] == kEmptyCellByte) continue;
      pattern[at + 1] &= static_cast<std::uint8_t>(~kOplKeyOn);
    }
  }
}

#include "toolcommon/tool_text.h"

#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at the start of text that encodes a printable
// character (no C0 or C1 control, no DEL); 0 when there is none.
std::size_t PrintableCharacterLength(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return lead >= 0x20 && lead != 0x7F ? 1 : 0;
  std::size_t length = 0;
  unsigned codePoint = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    codePoint = codePoint << 6 | (byte(k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (codePoint < kLeast[length] || codePoint > 0x10FFFF ||
      (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  if (codePoint <= 0x9F) return 0;  // a C1 control
  return length;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    std::size_t length = PrintableCharacterLength(text);
    if (length > 0) {
      shown.append(text.substr(0, length));
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(text[0]));
      shown += escape;
      length = 1;
    }
    text.remove_prefix(length);
  }
  return shown;
}

std::string ShownWord(std::string_view word) {
  if (word.size() <= kShownWordBytes) return PrintableText(word);
  std::size_t cut = kShownWordBytes;
  // Back to the first byte of a character (at most three steps: no UTF-8 character
  // is longer), so the cut never splits one.
  for (int step = 0; step < 3 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80; ++step)
    --cut;
  return PrintableText(word.substr(0, cut)) + "...";
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  return text;
}

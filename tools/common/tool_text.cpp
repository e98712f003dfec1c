#include "toolcommon/tool_text.h"

#include "console/printable.h"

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

/*
 * Packs one instrument into the SBI layout, unpacks and checks such a file, and edits a song's
 * text so that one of its instruments takes the unpacked values. The edit works on whole lines:
 * the text is split at its newlines, the instrument's header is found by number, the header and
 * the lines under it are patched, and all are joined again. The text is compiled before the edit
 * and after it, and the results are compared, so an edit that went astray throws instead of being
 * returned.
 */
#include "song/instrument_file.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "console/printable.h"
#include "song/memory_image.h"
#include "toolcommon/tool_text.h"

namespace {

constexpr char kSbiSignature[4] = {'S', 'B', 'I', 0x1A};
constexpr std::size_t kNameAt = 4;
constexpr std::size_t kNameBytes = 32;
constexpr std::size_t kRegistersAt = kNameAt + kNameBytes;
// With the layout's 11 register bytes this is 36 + 11 = 47, the shortest file ReadSbi takes: the
// padding may be missing.
constexpr std::size_t kRegistersEnd = kRegistersAt + std::tuple_size_v<InstrumentBytes>;
constexpr std::size_t kWaveformAt = 8;  // modulator's E0h; the carrier's follows
constexpr std::size_t kChannelAt = 10;  // C0h
constexpr std::uint8_t kOpl2Waveforms = 0x03;
constexpr std::uint8_t kOpl2ChannelBits = 0x0F;

// The text's lines, each without its line end.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // The <= lets a text that ends in a newline give one more, empty line: "a\n" becomes "a" and "",
  // and joining them with newlines gives "a\n" back. ImportInstrument needs this to keep the end
  // of the text as it was.
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A line as the song text reads it: its words up to a comment, and where each starts.
struct LineWords {
  std::vector<std::string> words;
  std::vector<std::size_t> starts;
  std::size_t comment = std::string::npos;  // where a word beginning with '#' starts
};

LineWords Split(const std::string& line) {
  LineWords split;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t\r\f\v", at);
    if (at == std::string::npos) break;
    if (line[at] == '#') {
      split.comment = at;
      break;
    }
    const std::size_t end = std::min(line.find_first_of(" \t\r\f\v", at), line.size());
    split.words.push_back(line.substr(at, end - at));
    split.starts.push_back(at);
    at = end;
  }
  return split;
}

bool IsVoiceHeader(const LineWords& line, int voice) {
  if (line.words.size() < 2 || line.words[0] != "instrument") return false;
  const std::string& number = line.words[1];
  // Three digits at most keep std::stoi within int, so it cannot throw. Leading zeros do not
  // matter: "02" is voice 2.
  return !number.empty() && number.size() <= 3 &&
         number.find_first_not_of("0123456789") == std::string::npos && std::stoi(number) == voice;
}

// The index of the header line of instrument `voice`, or lines.size().
std::size_t HeaderLine(const std::vector<std::string>& lines, int voice) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const LineWords line = Split(lines[k]);
    if (!line.words.empty() && line.words[0] == "pattern") break;
    if (IsVoiceHeader(line, voice)) return k;
  }
  return lines.size();
}

std::string LabelOf(const std::string& header) {
  const LineWords line = Split(header);
  if (line.words.size() < 3) return "";
  const std::size_t end = line.comment == std::string::npos ? header.size() : line.comment;
  std::string label = header.substr(line.starts[2], end - line.starts[2]);
  label.erase(label.find_last_not_of(" \t\r\f\v") + 1);
  return label;
}

// Cut to at most `bytes` bytes, never inside a UTF-8 character.
std::string CutAtCharacter(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte to go. If it continues a character, that character straddles the
  // cut and goes whole: with 30 ASCII bytes and a two-byte character cut to 31, byte 31 is a
  // continuation, so `end` falls back to 30.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

std::vector<std::uint8_t> MakeSbi(const SbiInstrument& instrument) {
  // The zeros also serve as the name's terminator, since at most 31 of its 32 bytes are written,
  // and as the padding.
  std::vector<std::uint8_t> file(kSbiBytes, 0);
  std::memcpy(file.data(), kSbiSignature, sizeof kSbiSignature);
  // Spaces at the end of a cut name are not part of it: the reader drops them.
  std::string name = CutAtCharacter(instrument.name, kNameBytes - 1);
  name.erase(name.find_last_not_of(' ') + 1);
  std::memcpy(file.data() + kNameAt, name.data(), name.size());
  std::copy(instrument.bytes.begin(), instrument.bytes.end(), file.begin() + kRegistersAt);
  return file;
}

SbiInstrument ReadSbi(std::span<const std::uint8_t> file, const std::string& fileName) {
  auto fail = [&](const std::string& why) { throw SongFileError(fileName + ": " + why); };
  if (file.size() < sizeof kSbiSignature ||
      std::memcmp(file.data(), kSbiSignature, sizeof kSbiSignature) != 0)
    fail("not an SBI instrument (it does not begin with \"SBI\" 1Ah)");
  if (file.size() < kRegistersEnd || file.size() > kSbiBytes)
    fail(std::to_string(file.size()) + " bytes, not an SBI instrument's " +
         std::to_string(kSbiBytes));
  SbiInstrument instrument;
  std::copy(file.begin() + kRegistersAt, file.begin() + kRegistersEnd, instrument.bytes.begin());
  for (std::size_t k = kWaveformAt; k < kWaveformAt + 2; ++k) {
    if (instrument.bytes[k] > kOpl2Waveforms)
      fail("waveform " + std::to_string(instrument.bytes[k]) +
           " is an OPL3's; the OPL2 has waveforms 0 to 3");
  }
  instrument.bytes[kChannelAt] &= kOpl2ChannelBits;
  const auto* name = reinterpret_cast<const char*>(file.data() + kNameAt);
  // A name that fills all 32 bytes has no NUL; the bound stops strnlen from reading on into the
  // registers.
  std::string text(name, strnlen(name, kNameBytes));
  // A name from anywhere becomes one line of the song text: no control character
  // may break it.
  text = PrintableText(text);
  text.erase(text.find_last_not_of(' ') + 1);
  instrument.name = text.substr(std::min(text.find_first_not_of(' '), text.size()));
  return instrument;
}

std::string InstrumentLabel(std::string_view text, int voice) {
  const std::vector<std::string> lines = Lines(text);
  const std::size_t header = HeaderLine(lines, voice);
  return header < lines.size() ? LabelOf(lines[header]) : "";
}

std::string ImportInstrument(std::string_view text, const std::string& sourceName, int voice,
                             const SbiInstrument& instrument) {
  const SongTables before = CompileSongText(text, sourceName);
  const auto oldLines = InstrumentLines(InstrumentOf(before, voice));
  // Both sets come from the same function, so equal values give equal strings. Their four entries
  // must stand in the order of kKeywords, whose index picks them below.
  const auto newLines = InstrumentLines(instrument.bytes);
  static constexpr const char* kKeywords[4] = {"feedback", "connection", "modulator", "carrier"};

  std::vector<std::string> lines = Lines(text);
  const std::size_t header = HeaderLine(lines, voice);
  const std::string label = LabelOf(lines[header]);
  // MakeSbi cuts a long name, so a 40-byte ASCII label may come back as its first 31 bytes; the
  // prefix test then keeps the full label. A file without a name leaves the label alone too.
  if (!instrument.name.empty() && !label.starts_with(instrument.name)) {
    const LineWords words = Split(lines[header]);
    std::string line = lines[header].substr(0, words.starts[1] + words.words[1].size());
    line.append(" ").append(instrument.name);
    if (words.comment != std::string::npos) line.append(" ").append(lines[header], words.comment);
    lines[header] = line;
  }
  // Blank and comment lines are passed over, and the first line with another keyword ends the
  // instrument. A differing line beyond that point stays unchanged, and the comparison at the end
  // throws.
  for (std::size_t k = header + 1; k < lines.size(); ++k) {
    const LineWords words = Split(lines[k]);
    if (words.words.empty()) continue;
    const auto* keyword = std::find(std::begin(kKeywords), std::end(kKeywords), words.words[0]);
    if (keyword == std::end(kKeywords)) break;  // the next instrument, the pattern
    const auto part = static_cast<std::size_t>(keyword - std::begin(kKeywords));
    if (oldLines[part] == newLines[part]) continue;
    // The indentation and the comment are kept; what stands between them is replaced whole.
    std::string line = lines[k].substr(0, words.starts[0]) + newLines[part];
    if (words.comment != std::string::npos) line.append(" ").append(lines[k], words.comment);
    lines[k] = line;
  }
  std::string result;
  for (std::size_t k = 0; k < lines.size(); ++k)
    result += lines[k] + (k + 1 < lines.size() ? "\n" : "");

  // The new text must be the old song with this one instrument changed.
  SongTables expected = before;
  SetInstrument(expected, voice, instrument.bytes);
  const SongTables after = CompileSongText(result, sourceName);
  if (after.pattern != expected.pattern || after.instruments != expected.instruments)
    throw SongTextError(sourceName + ": instrument " + std::to_string(voice) +
                        " cannot be rewritten in place (is it spread over lines of another kind?)");
  return result;
}

/*
 * Compiles a song's text into the loader's pattern and instrument tables, and writes such tables
 * back as text. Parser reads line by line, keeping the current instrument and the pattern rows as
 * it goes, and fills those two tables only in Finish, once every line is known. DumpSongText goes
 * the other way and throws on bytes the text has no words for, so that nothing is lost unnoticed.
 * Both directions share the field tables, the register packing and KeyOffCell, so a change to one
 * of these must suit reading and writing alike. The last three functions handle a single
 * instrument as a flat run of bytes.
 */
#include "song/song_text.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <vector>

#include "pc/opl2.h"
#include "song/notes.h"
#include "toolcommon/tool_text.h"
#include "warnings/gcc_false_positive.h"

namespace {

// Register groups of an instrument, in the order the loader sends them.
enum Group {
  // These values are the group numbers given to InstrumentWord, so their order fixes where each
  // register lies in the instrument table.
  kCarrierCharacter,
  kModulatorCharacter,
  kCarrierLevel,
  kModulatorLevel,
  kCarrierAttackDecay,
  kModulatorAttackDecay,
  kCarrierSustainRelease,
  kModulatorSustainRelease,
  kFeedbackConnection,
  kCarrierWaveform,
  kModulatorWaveform,
};

struct Field {
  std::string_view name;
  int limit;  // largest value
};
// Also the order in which OperatorText writes the fields; a text may give them in any order.
constexpr std::array<Field, 8> kFields = {{{"multiplier", 15},
                                           {"attenuation", 63},
                                           {"keyscalelevel", 3},
                                           {"attack", 15},
                                           {"decay", 15},
                                           {"sustain", 15},
                                           {"release", 15},
                                           {"waveform", 3}}};
enum FieldIndex {
  // Indexes into kFields and Operator::fields, so the order must be that of kFields.
  kMultiplier,
  kAttenuation,
  kKeyScaleLevel,
  kAttack,
  kDecay,
  kSustain,
  kRelease,
  kWaveform
};
// Flag bits of the 20h register, by name.
constexpr std::array<std::pair<std::string_view, int>, 4> kFlags = {
    {{"tremolo", kOplTremolo},
     {"vibrato", kOplVibrato},
     {"sustaining", kOplSustaining},
     {"keyscaling", kOplKeyScaling}}};

struct Operator {
  // Plain values as the text gives them, not yet shifted into register positions.
  std::array<int, kFields.size()> fields{};
  // Bits already at their places in the 20h register, so they are combined with the multiplier
  // without a shift.
  int flags = 0;
};

// The operator's four registers and its waveform: 20h, 40h, 60h, 80h, E0h.
std::array<std::uint8_t, 5> OperatorRegisters(const Operator& op) {
  const auto& f = op.fields;
  // Each field has been held to its limit, so none spills into its neighbour: keyscalelevel 2 and
  // attenuation 15 pack to 8Fh, attack 15 and decay 2 to F2h.
  return {static_cast<std::uint8_t>(op.flags | f[kMultiplier]),
          static_cast<std::uint8_t>(f[kKeyScaleLevel] << 6 | f[kAttenuation]),
          static_cast<std::uint8_t>(f[kAttack] << 4 | f[kDecay]),
          static_cast<std::uint8_t>(f[kSustain] << 4 | f[kRelease]),
          static_cast<std::uint8_t>(f[kWaveform])};
}

Operator OperatorFromRegisters(int character, int level, int attackDecay, int sustainRelease,
                               int waveform) {
  Operator op;
  // Everything above the multiplier is kept as flags, the counterpart of the packing in
  // OperatorRegisters.
  op.flags = character & ~kOplMultiplierMask;
  op.fields[kMultiplier] = character & kOplMultiplierMask;
  op.fields[kKeyScaleLevel] = level >> 6;
  op.fields[kAttenuation] = level & 0x3F;
  op.fields[kAttack] = attackDecay >> 4;
  op.fields[kDecay] = attackDecay & 0x0F;
  op.fields[kSustain] = sustainRelease >> 4;
  op.fields[kRelease] = sustainRelease & 0x0F;
  // Taken unmasked: the callers first refuse a waveform byte above 3.
  op.fields[kWaveform] = waveform;
  return op;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsEmpty(FrequencyCell cell) {
  return cell.frequency == kEmptyCellByte && cell.keyBlock == kEmptyCellByte;
}
bool IsKeyOn(FrequencyCell cell) {
  // The empty marker is ruled out first, so that its bits are never taken for a struck note.
  return !IsEmpty(cell) && (cell.keyBlock & kOplKeyOn);
}

// The key-off cell "===" of a channel at a row: the last struck note before it,
// counted back round the loop, with its key bit clear; 00h 00h in a channel that
// strikes no note.
FrequencyCell KeyOffCell(const std::array<FrequencyCell, kSongRows>& cells, int row) {
  // Starts at 1, so the row itself is not looked at, and stops before coming round to it again.
  // From row 2, three rows back is (2 - 3 + 64) % 64 = 63.
  for (int back = 1; back < kSongRows; ++back) {
    const FrequencyCell& cell = cells[(row - back + kSongRows) % kSongRows];
    // Empty cells and other key-offs are passed over. A key-off still held as 00h 00h has no key
    // bit either, so the result doesn't depend on the order in which key-offs are resolved.
    if (IsKeyOn(cell))
      return {cell.frequency, static_cast<std::uint8_t>(cell.keyBlock & ~kOplKeyOn)};
  }
  return {0, 0};
}

class Parser {
 public:
  // The constructor does the whole job: it either returns with tables complete or throws
  // SongTextError at the first mistake.
  Parser(std::string_view text, const std::string& sourceName) : source_(sourceName) {
    std::istringstream lines{std::string(WithoutByteOrderMark(text))};
    std::string line;
    while (std::getline(lines, line)) {
      // Counted before blank and comment lines are dropped, so that messages name the line as an
      // editor shows it.
      ++lineNumber_;
      words_ = Words(line);
      next_ = 0;
      if (!words_.empty()) ParseLine();
    }
    Finish();
  }

  // Title and author are filled while reading; the instruments and the pattern only in Finish.
  SongTables tables;

 private:
  struct Instrument {
    bool seen = false;
    // Optional, so that a value of 0 differs from one not given. Both the "given twice" and the
    // "missing" checks need this.
    std::optional<int> feedback, connection;
    std::optional<Operator> modulator, carrier;
    // The line of the instrument keyword, where Finish reports a missing part.
    int line = 0;
  };

  // Splits at white space and drops the rest of the line from a word that begins with '#'. A '#'
  // inside a word does not count, so C#4 stays a note.
  static std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word && word[0] != '#') words.push_back(word);
    return words;
  }

  [[noreturn]] void Fail(const std::string& why) const {
    // Names the line in lineNumber_, which Finish sets anew before reporting something missing.
    throw SongTextError(source_ + ":" + std::to_string(lineNumber_) + ": " + why);
  }

  bool More() const { return next_ < words_.size(); }
  // The reference points into words_ and holds until the next line replaces that vector; taking
  // further words leaves it valid.
  const std::string& Take(const char* what) {
    if (!More()) Fail(std::string("missing ") + what);
    return words_[next_++];
  }
  void End() {
    if (More()) Fail("unexpected '" + ShownWord(words_[next_]) + "'");
  }
  // Digits only (no sign), at most three (every field's largest value has two),
  // within 0 to limit.
  int Number(const char* what, int limit) {
    const std::string& word = Take(what);
    unsigned value = 0;
    const char* end = word.data() + word.size();
    const auto [stop, failure] = std::from_chars(word.data(), end, value);
    // stop must reach the end, which turns away "12x"; the unsigned type turns away "-1". The
    // length test makes "007" a valid 7 but "0007" a mistake.
    if (word.size() > 3 || failure != std::errc() || stop != end ||
        value > static_cast<unsigned>(limit)) {
      Fail(std::string(what) + " '" + ShownWord(word) + "' is not 0 to " + std::to_string(limit));
    }
    return static_cast<int>(value);
  }

  // The first word decides what the line is. Keywords are tested before rows, so a keyword inside
  // the pattern gets its own message instead of being refused as a row number.
  void ParseLine() {
    const std::string& keyword = Take("keyword");
    if (keyword == "instrument") {
      if (inPattern_) Fail("instrument after the pattern");
      int channel = Number("channel", kSongChannels - 1);
      // Stays current for the lines that follow, until the next instrument line. The array never
      // grows, so the pointer stays valid.
      current_ = &instruments_[channel];
      if (current_->seen) Fail("instrument " + std::to_string(channel) + " given twice");
      current_->seen = true;
      current_->line = lineNumber_;
      next_ = words_.size();  // the rest is its label
    } else if (keyword == "feedback" || keyword == "connection" || keyword == "modulator" ||
               keyword == "carrier") {
      if (!current_ || inPattern_) Fail("'" + keyword + "' outside an instrument");
      ParseInstrumentLine(keyword);
    } else if (keyword == "title" || keyword == "author") {
      if (inPattern_) Fail("'" + keyword + "' after the pattern");
      std::string& slot = keyword == "title" ? tables.title : tables.author;
      // An empty string can stand for "not given" because the next check refuses a keyword with no
      // words after it.
      if (!slot.empty()) Fail("'" + keyword + "' given twice");
      if (!More()) Fail("missing " + keyword);
      // The words of the line, spaced singly.
      for (; More(); ++next_) slot += (slot.empty() ? "" : " ") + words_[next_];
    } else if (keyword == "pattern") {
      if (inPattern_) Fail("second pattern");
      inPattern_ = true;
      patternLine_ = lineNumber_;
      End();
    } else if (inPattern_) {
      // The word taken as the keyword is really the row number, so it is put back for ParseRow to
      // read.
      --next_;
      ParseRow();
    } else {
      Fail("unknown word '" + ShownWord(keyword) + "'");
    }
  }

  void ParseInstrumentLine(const std::string& keyword) {
    // Generic, because the slots hold either a number or an Operator.
    auto once = [&](auto& slot) {
      if (slot) Fail("'" + keyword + "' given twice");
    };
    if (keyword == "feedback") {
      once(current_->feedback);
      current_->feedback = Number("feedback", 7);
    } else if (keyword == "connection") {
      once(current_->connection);
      const std::string& kind = Take("connection");
      if (kind == "fm") {
        // The number is bit 0 of the feedback and connection register, as Finish packs it.
        current_->connection = 0;
      } else if (kind == "additive") {
        current_->connection = 1;
      } else {
        Fail("connection '" + ShownWord(kind) + "' is not fm or additive");
      }
    } else {
      auto& slot = keyword == "modulator" ? current_->modulator : current_->carrier;
      once(slot);
      slot = ParseOperator();
    }
    End();
  }

  Operator ParseOperator() {
    Operator op;
    // Kept apart from op.fields, where a field not given and one given as 0 look the same.
    std::array<bool, kFields.size()> given{};
    while (More()) {
      const std::string& word = Take("field");
      bool known = false;
      for (std::size_t f = 0; f < kFields.size() && !known; ++f) {
        if (word != kFields[f].name) continue;
        if (given[f]) Fail("'" + word + "' given twice");
        given[f] = known = true;
        // Takes the word after the field's name, so names and values alternate while flags stand
        // alone.
        op.fields[f] = Number(word.c_str(), kFields[f].limit);
      }
      for (const auto& [name, bit] : kFlags) {
        if (word == name) {
          // Flags are optional, and naming one twice changes nothing, unlike a field.
          op.flags |= bit;
          known = true;
        }
      }
      if (!known) Fail("unknown word '" + ShownWord(word) + "'");
    }
    // Every field must be written out; none falls back to 0 silently.
    for (std::size_t f = 0; f < kFields.size(); ++f) {
      if (!given[f]) Fail("missing " + std::string(kFields[f].name));
    }
    return op;
  }

  void ParseRow() {
    int row = Number("row", kSongRows - 1);
    // Rows must come in order from 0 without gaps. After the last row rows_ equals kSongRows,
    // which Number never returns, so one row too many fails here or in Number.
    if (row != rows_)
      Fail("row " + std::to_string(row) + " where row " + std::to_string(rows_) + " belongs");
    for (int ch = 0; ch < kSongChannels; ++ch) {
      const std::string& word = Take("cell");
      cells_[ch][row] = ParseCell(word);
      // ParseCell returns 00h 00h for "===", and "$0000" gives the same bytes, so only this mark
      // tells Finish which one to resolve.
      keyOff_[ch][row] = word == "===";
    }
    End();
    ++rows_;
    lastRowLine_ = lineNumber_;
  }

  // The forms are tried in turn, and the octave test near the end only picks a better message for
  // a word already known to be no cell.
  FrequencyCell ParseCell(const std::string& word) {
    if (word == "---") return {kEmptyCellByte, kEmptyCellByte};
    if (word == "===") return {0, 0};  // resolved once every row is known
    if (auto cell = NoteCell(word)) return *cell;
    if (word.size() == 5 && word[0] == '$') {
      unsigned value = 0;
      for (char c : word.substr(1)) {
        int digit = HexDigit(c);
        if (digit < 0) Fail("cell '" + ShownWord(word) + "' is not $ and four hex digits");
        value = value * 16 + static_cast<unsigned>(digit);
      }
      // The digits stand in table order, frequency byte first: "$4432" is 44h and 32h, the same
      // cell as A-4.
      return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
    }
    if (auto octave = OutOfRangeOctave(word)) {
      Fail("cell '" + ShownWord(word) + "' is not a note: octave " + ShownWord(*octave) +
           " is out of range " + std::to_string(kLowestOctave) + " to " +
           std::to_string(kHighestOctave));
    }
    Fail("cell '" + ShownWord(word) + "' is not a note (C-4, A#3), ---, === or $hhhh");
  }

  // What is missing is told at the place it belongs: a missing instrument at the
  // pattern (which every instrument must come before), a short pattern after its
  // last row; either at the end of the text when there is no pattern at all.
  void Finish() {
    // Saved first, because the loop below overwrites lineNumber_ to steer Fail.
    const int lastLine = lineNumber_;
    for (int ch = 0; ch < kSongChannels; ++ch) {
      const Instrument& in = instruments_[ch];
      lineNumber_ = patternLine_ > 0 ? patternLine_ : lastLine;
      if (!in.seen) Fail("instrument " + std::to_string(ch) + " missing");
      // From here on the instrument exists, so its missing parts are reported at its own line.
      lineNumber_ = in.line;
      if (!in.feedback) Fail("instrument " + std::to_string(ch) + ": missing feedback");
      if (!in.connection) Fail("instrument " + std::to_string(ch) + ": missing connection");
      if (!in.modulator) Fail("instrument " + std::to_string(ch) + ": missing modulator");
      if (!in.carrier) Fail("instrument " + std::to_string(ch) + ": missing carrier");
      auto mod = OperatorRegisters(*in.modulator);
      auto car = OperatorRegisters(*in.carrier);
      auto put = [&](int group, std::uint8_t value) {
        // InstrumentWord counts 16-bit words, so twice its value is the offset of the low byte,
        // the one that holds the register value.
        tables.instruments[2 * InstrumentWord(group, ch)] = value;
      };
      put(kCarrierCharacter, car[0]);
      put(kModulatorCharacter, mod[0]);
      put(kCarrierLevel, car[1]);
      put(kModulatorLevel, mod[1]);
      put(kCarrierAttackDecay, car[2]);
      put(kModulatorAttackDecay, mod[2]);
      put(kCarrierSustainRelease, car[3]);
      put(kModulatorSustainRelease, mod[3]);
      // Feedback 5 with an additive connection gives 5 << 1 | 1 = 0Bh.
      put(kFeedbackConnection, static_cast<std::uint8_t>(*in.feedback << 1 | *in.connection));
      put(kCarrierWaveform, car[4]);
      put(kModulatorWaveform, mod[4]);
    }
    // ParseRow admits no row too many, so a different count here means too few.
    if (rows_ != kSongRows) {
      lineNumber_ = lastRowLine_ > 0 ? lastRowLine_ : patternLine_ > 0 ? patternLine_ : lastLine;
      Fail("the pattern has " + std::to_string(rows_) + " rows, not " + std::to_string(kSongRows));
    }
    // The table has kPatternRows rows and the loop below fills only the first kSongRows. Those
    // after them must hold the empty marker, or DumpSongText would refuse the table.
    tables.pattern.fill(kEmptyCellByte);
    for (int ch = 0; ch < kSongChannels; ++ch) {
      for (int row = 0; row < kSongRows; ++row) {
        // Done only now because the search goes round the loop: a key-off in row 0 takes its note
        // from the rows at the end of the pattern.
        FrequencyCell cell = keyOff_[ch][row] ? KeyOffCell(cells_[ch], row) : cells_[ch][row];
        tables.pattern[PatternCellByte(ch, row)] = cell.frequency;
        tables.pattern[PatternCellByte(ch, row) + 1] = cell.keyBlock;
      }
    }
  }

  std::string source_;
  int lineNumber_ = 0;
  std::vector<std::string> words_;
  // Index in words_ of the next word to take.
  std::size_t next_ = 0;
  std::array<Instrument, kSongChannels> instruments_;
  // Null until the first instrument line, which is how a stray "feedback" or "carrier" is noticed.
  Instrument* current_ = nullptr;
  bool inPattern_ = false;
  int patternLine_ = 0;  // where "pattern" stands, 0 before it
  // Rows read so far, and so also the number the next row must bear.
  int rows_ = 0;
  int lastRowLine_ = 0;
  // By channel, then row, so that one channel's column can be handed to KeyOffCell whole.
  std::array<std::array<FrequencyCell, kSongRows>, kSongChannels> cells_{};
  std::array<std::array<bool, kSongRows>, kSongChannels> keyOff_{};
};

// The group of each byte of InstrumentBytes, in its order.
constexpr std::array<Group, 11> kBankOrder = {
    kModulatorCharacter,   kCarrierCharacter,   kModulatorLevel,          kCarrierLevel,
    kModulatorAttackDecay, kCarrierAttackDecay, kModulatorSustainRelease, kCarrierSustainRelease,
    kModulatorWaveform,    kCarrierWaveform,    kFeedbackConnection};

std::string OperatorText(const char* role, const Operator& op) {
  std::string text = role;
  char field[32];
  for (std::size_t f = 0; f < kFields.size(); ++f) {
    // The names are views of whole string literals, so data() ends in the zero that %s needs. The
    // longest piece, " keyscalelevel 63", fits the buffer well.
    std::snprintf(field, sizeof field, " %s %2d", kFields[f].name.data(), op.fields[f]);
    text += field;
  }
  for (const auto& [name, bit] : kFlags) {
    // GCC 12 warns of an overlap inside std::string when a literal goes in front of a
    // temporary string (GCC bug 105651); there is none.
    GALVORINE_GCC_IGNORE_BEGIN("-Wrestrict")
    if (op.flags & bit) text += " " + std::string(name);
    GALVORINE_GCC_IGNORE_END
  }
  return text + "\n";
}

// Picks the most readable spelling that ParseCell turns back into the same two bytes, and falls
// back to hex when there is none.
std::string CellText(const std::array<FrequencyCell, kSongRows>& cells, int row) {
  FrequencyCell cell = cells[row];
  if (IsEmpty(cell)) return "---";
  if (IsKeyOn(cell)) {
    // A struck cell with an F-number that no note name produces goes on to the hex form.
    if (auto name = NoteName(cell)) return *name;
  } else {
    FrequencyCell off = KeyOffCell(cells, row);
    // "===" is right only if compiling it here would give these bytes. After A-4, 44h 32h, that is
    // 44h 12h; any other key-off is written in hex.
    if (off.frequency == cell.frequency && off.keyBlock == cell.keyBlock) return "===";
  }
  char raw[8];
  std::snprintf(raw, sizeof raw, "$%02X%02X", cell.frequency, cell.keyBlock);
  return raw;
}

}  // namespace

SongTables CompileSongText(std::string_view text, const std::string& sourceName) {
  return Parser(text, sourceName).tables;
}

std::string DumpSongText(const SongTables& tables) {
  auto fail = [](const std::string& why) { throw SongTextError(why); };
  // half is 0 for the low byte of the word, the register value, and 1 for the high byte.
  auto byte = [&](int group, int ch, int half) {
    return tables.instruments[2 * InstrumentWord(group, ch) + half];
  };
  std::string text;
  if (!tables.title.empty()) text += "title " + tables.title + "\n";
  if (!tables.author.empty()) text += "author " + tables.author + "\n";
  if (!text.empty()) text += "\n";
  for (int ch = 0; ch < kSongChannels; ++ch) {
    for (int g = 0; g < kInstrumentGroups; ++g) {
      // The text has no way to write a high byte, so dropping it would change the table.
      if (byte(g, ch, 1) != 0)
        fail("instrument word " + std::to_string(InstrumentWord(g, ch)) + " has a high byte");
    }
    int feedbackConnection = byte(kFeedbackConnection, ch, 0);
    // Feedback and connection fill bits 3-0 only; higher bits have no word in the text.
    if (feedbackConnection & 0xF0) fail("instrument " + std::to_string(ch) + ": C0h bits 7-4 set");
    if ((byte(kCarrierWaveform, ch, 0) | byte(kModulatorWaveform, ch, 0)) & 0xFC)
      fail("instrument " + std::to_string(ch) + ": E0h bits 7-2 set");
    Operator mod = OperatorFromRegisters(
        byte(kModulatorCharacter, ch, 0), byte(kModulatorLevel, ch, 0),
        byte(kModulatorAttackDecay, ch, 0), byte(kModulatorSustainRelease, ch, 0),
        byte(kModulatorWaveform, ch, 0));
    Operator car =
        OperatorFromRegisters(byte(kCarrierCharacter, ch, 0), byte(kCarrierLevel, ch, 0),
                              byte(kCarrierAttackDecay, ch, 0), byte(kCarrierSustainRelease, ch, 0),
                              byte(kCarrierWaveform, ch, 0));
    text += "instrument " + std::to_string(ch) + "\n";
    text += "  feedback " + std::to_string(feedbackConnection >> 1) + "\n";
    text += std::string("  connection ") + ((feedbackConnection & 1) ? "additive" : "fm") + "\n";
    text += "  " + OperatorText("modulator", mod);
    // Padded to the length of "modulator", so that the fields of both lines stand in columns.
    text += "  " + OperatorText("carrier  ", car);
    text += "\n";
  }

  // Gathered whole before any row is written, since CellText may look back round the loop to later
  // rows.
  std::array<std::array<FrequencyCell, kSongRows>, kSongChannels> cells;
  for (int ch = 0; ch < kSongChannels; ++ch) {
    // Runs over the full table, not just the loop, to catch events that the text could not show.
    for (int row = 0; row < kPatternRows; ++row) {
      FrequencyCell cell{tables.pattern[PatternCellByte(ch, row)],
                         tables.pattern[PatternCellByte(ch, row) + 1]};
      if (row < kSongRows) {
        cells[ch][row] = cell;
      } else if (!IsEmpty(cell)) {
        fail("channel " + std::to_string(ch) + " has an event at row " + std::to_string(row) +
             ", past the loop's 64 rows");
      }
    }
  }
  text += "pattern\n";
  for (int row = 0; row < kSongRows; ++row) {
    char number[8];
    std::snprintf(number, sizeof number, "%2d", row);
    text += number;
    for (int ch = 0; ch < kSongChannels; ++ch) {
      std::string cell = CellText(cells[ch], row);
      // Padded to five characters, the length of the hex form, which is the longest spelling; the
      // count therefore never goes below zero.
      text += "  " + cell + std::string(5 - cell.size(), ' ');
    }
    while (text.back() == ' ') text.pop_back();
    text += "\n";
  }
  return text;
}

InstrumentBytes InstrumentOf(const SongTables& tables, int ch) {
  InstrumentBytes bytes;
  for (std::size_t k = 0; k < bytes.size(); ++k)
    bytes[k] = tables.instruments[2 * InstrumentWord(kBankOrder[k], ch)];
  return bytes;
}

void SetInstrument(SongTables& tables, int ch, const InstrumentBytes& bytes) {
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    tables.instruments[2 * InstrumentWord(kBankOrder[k], ch)] = bytes[k];
    // The high byte is cleared too, as DumpSongText refuses an instrument word that has one.
    tables.instruments[2 * InstrumentWord(kBankOrder[k], ch) + 1] = 0;
  }
}

std::array<std::string, 4> InstrumentLines(const InstrumentBytes& b) {
  // The same limits as in DumpSongText, checked before unpacking because OperatorFromRegisters
  // does not mask the waveform.
  if (b[10] & 0xF0) throw SongTextError("C0h bits 7-4 set");
  if ((b[8] | b[9]) & 0xFC) throw SongTextError("E0h bits 7-2 set");
  std::string modulator =
      OperatorText("modulator", OperatorFromRegisters(b[0], b[2], b[4], b[6], b[8]));
  std::string carrier =
      OperatorText("carrier  ", OperatorFromRegisters(b[1], b[3], b[5], b[7], b[9]));
  // OperatorText ends with a line break, which the separate lines returned here must not have.
  modulator.pop_back();
  carrier.pop_back();
  return {"feedback " + std::to_string(b[10] >> 1),
          std::string("connection ") + ((b[10] & 1) ? "additive" : "fm"), modulator, carrier};
}

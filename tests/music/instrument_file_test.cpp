// An instrument to and from an SBI file: the file's layout, the round trip through
// the song text, an import that rewrites only its own instrument, and the files
// that are refused.
#include "song/instrument_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "music/song.h"
#include "song/memory_image.h"

namespace {

// The committed song; the tests run in songs/.
std::string Breath() {
  std::ifstream in("breath.song", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint8_t Word(const SongTables& tables, int group, int ch) {
  return tables.instruments[2 * InstrumentWord(group, ch)];
}

// The song's lines that differ from the text's, by line number.
std::vector<int> ChangedLines(const std::string& a, const std::string& b) {
  std::vector<int> changed;
  std::size_t i = 0, j = 0;
  for (int line = 1; i <= a.size() && j <= b.size(); ++line) {
    const std::size_t ei = std::min(a.find('\n', i), a.size());
    const std::size_t ej = std::min(b.find('\n', j), b.size());
    if (a.compare(i, ei - i, b, j, ej - j) != 0) changed.push_back(line);
    i = ei + 1;
    j = ej + 1;
  }
  return changed;
}

// The file as instrument editors lay it out: each register at its own offset, the
// modulator before the carrier. The loader's groups name the registers (group 1 is
// the modulator's 20h, group 0 the carrier's, and so on).
TEST(SbiFile, HoldsTheSignatureTheNameAndEachRegisterInItsPlace) {
  const std::string text = Breath();
  const SongTables tables = CompileSongText(text, "breath.song");
  for (int voice = 0; voice < kSongChannels; ++voice) {
    SCOPED_TRACE(voice);
    const auto file = MakeSbi({InstrumentLabel(text, voice), InstrumentOf(tables, voice)});
    ASSERT_EQ(file.size(), 52u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "SBI\x1A");
    // offset in the file: loader group
    const std::pair<int, int> places[] = {{36, 1}, {37, 0}, {38, 3},  {39, 2}, {40, 5}, {41, 4},
                                          {42, 7}, {43, 6}, {44, 10}, {45, 9}, {46, 8}};
    for (const auto& [at, group] : places) EXPECT_EQ(file[at], Word(tables, group, voice)) << at;
    for (std::size_t at = 47; at < 52; ++at) EXPECT_EQ(file[at], 0) << at;
    EXPECT_EQ(file[35], 0);  // the name always ends within its 32 bytes
  }
  const auto bass = MakeSbi({InstrumentLabel(text, 0), InstrumentOf(tables, 0)});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bass[4])),
            std::string("bass: bright enough for a small speaker").substr(0, 31));
}

// Export and import again: the same bytes and the same song text, byte for byte,
// for every voice.
TEST(SbiFile, ARoundTripGivesTheSameBytesAndTheSameSong) {
  const std::string text = Breath();
  const SongTables tables = CompileSongText(text, "breath.song");
  for (int voice = 0; voice < kSongChannels; ++voice) {
    SCOPED_TRACE(voice);
    const auto file = MakeSbi({InstrumentLabel(text, voice), InstrumentOf(tables, voice)});
    const SbiInstrument read = ReadSbi(file, "v.sbi");
    EXPECT_EQ(ImportInstrument(text, "breath.song", voice, read), text);
    EXPECT_EQ(MakeSbi(read), file);
  }
}

// Voice 0's instrument put into voice 3: only instrument 3's lines change (its
// label, and the lines whose values differ), the song compiles to the old tables
// with that one instrument replaced, and a comment at a line's end stays.
TEST(SbiFile, AnImportRewritesOnlyItsOwnInstrumentsLines) {
  std::string text = Breath();
  const std::size_t at = text.find("\ninstrument 3 ") + 1;
  ASSERT_NE(at, 0u);
  const std::size_t headerEnd = text.find('\n', at);
  text.insert(headerEnd, "  # the one that rings");
  const std::size_t modulator = text.find("\n  modulator", at) + 1;
  ASSERT_NE(modulator, 0u);
  text.insert(text.find('\n', modulator), " # bright");
  const SongTables before = CompileSongText(text, "breath.song");
  const SbiInstrument bass =
      ReadSbi(MakeSbi({InstrumentLabel(text, 0), InstrumentOf(before, 0)}), "bass.sbi");
  ASSERT_FALSE(InstrumentLabel(text, 3).starts_with(bass.name));

  const std::string after = ImportInstrument(text, "breath.song", 3, bass);
  const SongTables tables = CompileSongText(after, "breath.song");
  EXPECT_EQ(tables.pattern, before.pattern);
  for (int voice = 0; voice < kSongChannels; ++voice) {
    EXPECT_EQ(InstrumentOf(tables, voice), InstrumentOf(before, voice == 3 ? 0 : voice)) << voice;
  }
  const int headerLine =
      1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
  // The header, feedback, (connection fm is the same), modulator, carrier.
  EXPECT_EQ(ChangedLines(text, after),
            (std::vector<int>{headerLine, headerLine + 1, headerLine + 3, headerLine + 4}));
  EXPECT_NE(after.find("\ninstrument 3 " + bass.name + " # the one that rings\n"),
            std::string::npos);
  EXPECT_NE(after.find(" # bright\n"), std::string::npos);
}

TEST(SbiFile, AFileThatIsNoOPL2InstrumentIsRefusedInOneLine) {
  const std::string text = Breath();
  const auto good = MakeSbi({"bass", InstrumentOf(CompileSongText(text, "breath.song"), 0)});
  auto with = [&](std::size_t at, std::uint8_t value) {
    auto bytes = good;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "x.sbi: not an SBI instrument"},
      {"no 1Ah", with(3, ' '), "x.sbi: not an SBI instrument"},
      {"a four-operator bank's signature", with(0, '4'), "x.sbi: not an SBI instrument"},
      {"short", std::vector<std::uint8_t>(good.begin(), good.begin() + 46),
       "x.sbi: 46 bytes, not an SBI instrument's 52"},
      {"long",
       [&] {
         auto bytes = good;
         bytes.push_back(0);
         return bytes;
       }(),
       "x.sbi: 53 bytes, not an SBI instrument's 52"},
      {"OPL3 waveform", with(45, 4), "x.sbi: waveform 4 is an OPL3's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadSbi(c.bytes, "x.sbi");
      ADD_FAILURE() << "accepted";
    } catch (const SongFileError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
  // What an OPL2 has no use for is dropped: an OPL3's output channels in C0h; the
  // padding is not read. A name with control characters stays on its one line.
  auto opl3 = with(46, static_cast<std::uint8_t>(0x30 | good[46]));
  opl3[50] = 0x77;
  opl3[5] = '\n';
  const SbiInstrument read = ReadSbi(opl3, "x.sbi");
  EXPECT_EQ(read.bytes[10], good[46]);
  EXPECT_EQ(read.name, "b\\x0ass");
  EXPECT_NO_THROW(ReadSbi(std::vector<std::uint8_t>(good.begin(), good.begin() + 47), "x.sbi"));
}

// A name longer than the file's 31 bytes is cut between characters, never inside one.
TEST(SbiFile, ALongNameIsCutBetweenCharacters) {
  const std::string name = std::string(30, 'a') + "\xC3\xA9" + "tude";  // é across byte 31
  const auto file = MakeSbi({name, {}});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[4])), std::string(30, 'a'));
}

}  // namespace

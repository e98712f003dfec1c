// The song's text form: notes, cells, instruments, errors, the round trip, and the
// committed song files being exactly what their text compiles to.
#include "song/song_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "song/memory_image.h"
#include "song/notes.h"

namespace {

std::string Quiet(int ch) {
  return "instrument " + std::to_string(ch) +
         "\n feedback 0\n connection fm\n"
         " modulator multiplier 0 attenuation 0 keyscalelevel 0 attack 0 decay 0 sustain 0 "
         "release 0 waveform 0\n"
         " carrier multiplier 0 attenuation 0 keyscalelevel 0 attack 0 decay 0 sustain 0 "
         "release 0 waveform 0\n";
}

// Five silent instruments and 64 rows of "---", with the given lines put in place
// of the rows they number.
std::string SongText(const std::map<int, std::string>& rows = {},
                     const std::string& instrument0 = Quiet(0)) {
  // An instrument0 with another number of lines moves every later line, so tests that check line
  // numbers must keep it at five.
  std::string text = instrument0;
  for (int ch = 1; ch < 5; ++ch) text += Quiet(ch);
  text += "pattern\n";
  for (int row = 0; row < 64; ++row) {
    // A replacement line brings its own row number and is not checked here, which lets a test put
    // "4 ..." where row 3 belongs.
    auto it = rows.find(row);
    text += it != rows.end() ? it->second + "\n" : std::to_string(row) + " --- --- --- --- ---\n";
  }
  return text;
}

// The first byte is the low eight bits of the F-number. The second holds the key-on bit (20h), the
// block in bits 4-2 and the F-number's top two bits.
std::pair<int, int> Cell(const SongTables& tables, int ch, int row) {
  int at = PatternCellByte(ch, row);
  return {tables.pattern[at], tables.pattern[at + 1]};
}

// A missing file throws with its name rather than compiling an empty text.
std::string ReadText(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  return {bytes.begin(), bytes.end()};
}

TEST(SongNotes, NamesGiveEqualTemperedCells) {
  // Block and octave are the same number in these cases. For A-4 the F-number is 580 = 244h, so
  // the first byte is 44h and the second is 20h + (4 << 2) + 2 = 32h.
  const struct {
    const char* name;
    int frequency, keyBlock;
    double hz;
  } cases[] = {
      {"C-0", 0x59, 0x21, 16.352},    // F-number 345 in block 0
      {"A-4", 0x44, 0x32, 440.0},     // 580 in block 4
      {"A#3", 0x67, 0x2E, 233.082},   // 615 in block 3
      {"B-7", 0x8B, 0x3E, 3951.066},  // 651 in block 7
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = NoteCell(c.name);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frequency, c.frequency);
    EXPECT_EQ(cell->keyBlock, c.keyBlock);
    // This is the exact pitch of the name, not the rounded pitch of the cell: for B-7 the F-number
    // 651 gives about 3950.8 Hz, well outside the tolerance of 0.01.
    EXPECT_NEAR(*NoteFrequency(c.name), c.hz, 0.01);
  }
  // Names are strict: a capital letter, then "-" or "#", then an octave from 0 to 7. Flats and E#
  // are refused, so a pitch does not get a second spelling.
  for (const char* bad : {"H-4", "C-8", "E#4", "c-4", "C4", "C--", "Cb4", ""}) {
    EXPECT_FALSE(NoteCell(bad)) << bad;
  }
}

TEST(SongNotes, EveryNoteIsWithinThreeCentsAndNamedBack) {
  const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  for (int octave = 0; octave <= 7; ++octave) {
    for (const char* note : names) {
      std::string name = note + std::to_string(octave);
      auto cell = NoteCell(name);
      ASSERT_TRUE(cell) << name;
      double cents = 1200 * std::log2(CellFrequency(*cell) / *NoteFrequency(name));
      // The limit follows from rounding to a whole F-number. The smallest one in use is C's 345,
      // where half a step is about 2.5 cents; higher F-numbers come closer.
      EXPECT_LT(std::abs(cents), 3.0) << name;
      EXPECT_EQ(NoteName(*cell), name);
    }
  }
  // 12h is A-4's 32h without the key-on bit. The pitch is a note's, but a cell that strikes
  // nothing has no name.
  EXPECT_FALSE(NoteName({0x44, 0x12}));  // key-off cell
}

TEST(SongText, CellsCompileToTheirBytes) {
  // "===" takes the bytes of the last note before it in its channel and clears the key-on bit, so
  // C-4's 59h 31h becomes 59h 11h. A raw cell such as $1234 is written first byte first: 12h, then
  // 34h.
  SongTables t = CompileSongText(SongText({{0, "0 === C-4 $ff20 --- ==="},
                                           {5, "5 --- === $1234 A-4 ---"},
                                           {9, "9 --- D-2 --- === ---"},
                                           {40, "40 --- --- --- --- A#3"}}),
                                 "t.song");
  EXPECT_EQ(Cell(t, 0, 0), std::pair(0, 0));        // no note in the channel: 00h 00h
  EXPECT_EQ(Cell(t, 1, 0), std::pair(0x59, 0x31));  // C-4: 345 in block 4
  EXPECT_EQ(Cell(t, 1, 5), std::pair(0x59, 0x11));  // off at the pitch of the C-4 before it
  EXPECT_EQ(Cell(t, 2, 0), std::pair(0xFF, 0x20));
  EXPECT_EQ(Cell(t, 2, 5), std::pair(0x12, 0x34));
  EXPECT_EQ(Cell(t, 3, 9), std::pair(0x44, 0x12));  // after A-4
  EXPECT_EQ(Cell(t, 4, 0), std::pair(0x67, 0x0E));  // round the loop: after row 40's A#3
  EXPECT_EQ(Cell(t, 4, 1), std::pair(0xFF, 0xFF));
  for (int ch = 0; ch < 5; ++ch) {
    // The text has only rows 0 to 63, so the rest of the table must be filled with empty cells.
    for (int row = 64; row < kPatternRows; ++row)
      ASSERT_EQ(Cell(t, ch, row), std::pair(0xFF, 0xFF));
  }
}

TEST(SongText, InstrumentFieldsLandInTheirRegisterBits) {
  std::string instrument =
      "instrument 0 test voice\n"
      "  feedback 5\n  connection additive\n"
      "  modulator multiplier 3 attenuation 40 keyscalelevel 2 attack 9 decay 4 sustain 7 release "
      "2 "
      "waveform 1 tremolo keyscaling\n"
      "  carrier multiplier 15 attenuation 63 keyscalelevel 3 attack 15 decay 1 sustain 15 release "
      "14 "
      "waveform 3 vibrato sustaining\n";
  SongTables t = CompileSongText(SongText({}, instrument), "t.song");
  // Both bytes of channel 0's word are joined, low byte first, so a stray high byte would fail the
  // comparison too.
  auto word = [&](int group) {
    return t.instruments[2 * (group * 5)] | t.instruments[2 * (group * 5) + 1] << 8;
  };
  // Carrier and modulator alternate, the carrier first. Group 0 is vibrato 40h + sustaining 20h +
  // multiplier 15 = 6Fh, and group 1 is tremolo 80h + keyscaling 10h + 3 = 93h. Group 3 is
  // keyscalelevel 2 << 6 with attenuation 40 = A8h, and group 8 is feedback 5 << 1 with 1 for
  // additive = 0Bh.
  const int expected[11] = {0x6F, 0x93, 0xFF, 0xA8, 0xF1, 0x94, 0xFE, 0x72, 0x0B, 0x03, 0x01};
  for (int g = 0; g < 11; ++g) EXPECT_EQ(word(g), expected[g]) << "group " << g;
}

TEST(SongText, MistakesAreNamedWithTheirLine) {
  // Most cases hold one mistake, and the expected text may be just a part of the message. Two
  // cases together fix how numbers are read: 007 passes as 7, since the error comes only at the
  // second feedback, while 0007 is refused even though its value is in range.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {SongText({{3, "3 --- --- --- --- C-9"}}), "t.song:30: cell 'C-9' is not a note"},
      {SongText({{3, "4 --- --- --- --- ---"}}), "t.song:30: row 4 where row 3 belongs"},
      {SongText({{3, "3 --- --- --- ---"}}), "t.song:30: missing cell"},
      {SongText({{3, "3 --- --- --- --- --- ---"}}), "t.song:30: unexpected '---'"},
      {SongText({{3, "3 --- --- $12 --- ---"}}), "cell '$12' is not a note"},
      {SongText({{3, "3 --- --- --- --- C-8"}}),
       "t.song:30: cell 'C-8' is not a note: octave 8 is out of range 0 to 7"},
      {SongText({{3, "3 --- --- --- --- A#10"}}), "octave 10 is out of range 0 to 7"},
      // What is missing is told after the last row, or at the pattern.
      {SongText().substr(0, SongText().rfind("63 ")), "t.song:89: the pattern has 63 rows, not 64"},
      {SongText().substr(0, SongText().find("0 ---")), "t.song:26: the pattern has 0 rows, not 64"},
      {SongText().substr(SongText().find("instrument 1")), "t.song:21: instrument 0 missing"},
      {Quiet(0), "t.song:5: instrument 1 missing"},
      {"instrument 0\n feedback 99999999999\n", "t.song:2: feedback '99999999999' is not 0 to 7"},
      {"instrument 0\n feedback -1\n", "t.song:2: feedback '-1' is not 0 to 7"},
      {"instrument 0\n feedback +1\n", "t.song:2: feedback '+1' is not 0 to 7"},
      {"instrument 0\n feedback 007\n feedback 1", "t.song:3: 'feedback' given twice"},
      // Shown escaped and cut: the terminal never acts on a word of the file.
      {"\x1b]0;title\a 6\n", "t.song:1: unknown word '\\x1b]0;title\\x07'"},
      {"instrument 0\n modulator " + std::string(5000, 'x') + "\n",
       "t.song:2: unknown word '" + std::string(40, 'x') + "...'"},
      {"instrument 5\n", "t.song:1: channel '5' is not 0 to 4"},
      {"instrument 0\n feedback 8\n", "t.song:2: feedback '8' is not 0 to 7"},
      {"instrument 0\n feedback 0007\n", "t.song:2: feedback '0007' is not 0 to 7"},
      {"instrument 0\n connection serial\n", "t.song:2: connection 'serial' is not fm or additive"},
      {"instrument 0\n modulator atack 3\n", "t.song:2: unknown word 'atack'"},
      {"instrument 0\n modulator attack 3 attack 4\n", "t.song:2: 'attack' given twice"},
      {"instrument 0\n modulator attenuation 64\n", "t.song:2: attenuation '64' is not 0 to 63"},
      {"instrument 0\n modulator attack 3\n", "t.song:2: missing multiplier"},
      {"feedback 1\n", "t.song:1: 'feedback' outside an instrument"},
      {Quiet(0) + Quiet(0), "t.song:6: instrument 0 given twice"},
      {"tempo 6\n", "t.song:1: unknown word 'tempo'"},
      {"title a\ntitle b\n", "t.song:2: 'title' given twice"},
      {"author\n", "t.song:1: missing author"},
      {SongText() + "title late\n", "t.song:91: 'title' after the pattern"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      CompileSongText(c.text, "t.song");
      // Reached only when nothing was thrown. Without it, a mistake that compiles would pass
      // unnoticed.
      ADD_FAILURE() << "compiled";
    } catch (const SongTextError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

TEST(SongText, CommentsLabelsAndAByteOrderMarkAreNotMusic) {
  std::string plain = SongText({{7, "7 C#4 --- --- --- ==="}});
  std::string commented =
      "\xEF\xBB\xBF# a song\n" + SongText({{7, "7 C#4 --- --- --- ===  # here"}});
  // The 12 characters replaced are exactly "instrument 2", so the number stays and a label and a
  // comment are added after it.
  commented.replace(commented.find("instrument 2"), 12, "instrument 2 the bell  # two");
  EXPECT_EQ(CompileSongText(plain, "a").pattern, CompileSongText(commented, "b").pattern);
  EXPECT_EQ(CompileSongText(plain, "a").instruments, CompileSongText(commented, "b").instruments);
}

TEST(SongText, TitleAndAuthorAreTagsOutsideTheTables) {
  const std::string plain = SongText();
  // The uneven spaces are deliberate: runs of blanks in a title come out as one, and the comment
  // with the blank before it is dropped.
  const std::string tagged = "title  the long   breath # a comment\nauthor A. Musician\n" + plain;
  const SongTables t = CompileSongText(tagged, "t.song");
  EXPECT_EQ(t.title, "the long breath");
  EXPECT_EQ(t.author, "A. Musician");
  EXPECT_EQ(t.pattern, CompileSongText(plain, "t.song").pattern);
  EXPECT_EQ(t.instruments, CompileSongText(plain, "t.song").instruments);
  // The dump has to write the two tags as well, or they would be lost when the text is compiled
  // again.
  const SongTables again = CompileSongText(DumpSongText(t), "dump");
  EXPECT_EQ(again.title, t.title);
  EXPECT_EQ(again.author, t.author);
  EXPECT_EQ(CompileSongText(plain, "t.song").title, "");
}

TEST(SongText, DumpCompilesBackToTheSameBytes) {
  SongTables tables = CompileSongText(ReadText("breath.song"), "breath.song");
  // Cells with no name of their own survive as raw cells.
  tables.pattern[PatternCellByte(0, 5)] = 0x34;
  // The cell is now 34h 12h, with the key-on bit clear: a key-off at a pitch chosen by hand.
  tables.pattern[PatternCellByte(0, 5) + 1] = 0x12;
  // Only the second byte changes. The first stays as the song has it, so the result is a mixed
  // cell.
  tables.pattern[PatternCellByte(1, 7) + 1] = 0x05;
  std::string text = DumpSongText(tables);
  SongTables again = CompileSongText(text, "dump");
  EXPECT_EQ(again.pattern, tables.pattern);
  EXPECT_EQ(again.instruments, tables.instruments);
  // The second dump is compared with the first, not with the committed text, so the test asks that
  // dumping is stable and not that it restores the file's own wording.
  EXPECT_EQ(DumpSongText(again), text);
}

// Hand-made cells of every kind on silent instruments: each must come back as the
// same two bytes, whatever its text turns out to be.
TEST(SongText, DumpCompilesHandMadeCellsBackToTheSameBytes) {
  // A key-off may be written "===" only if its bytes equal the last note's without 20h. After C-4
  // (59h 31h) that is 59h 11h; 5Ah 11h and 59h 0Dh (block 3) differ and need another form. In a
  // channel without notes "===" gives 00h 00h, so 00h 04h needs one too. A cell is empty only when
  // both bytes are FFh, so neither half may turn into "---".
  const struct {
    int ch, row, frequency, keyBlock;
    const char* what;
  } cells[] = {
      {0, 2, 0x59, 0x31, "C-4"},
      {0, 6, 0x59, 0x11, "key-off at the pitch of the note before: ==="},
      {0, 9, 0x5A, 0x11, "key-off at another frequency than the note before"},
      {0, 12, 0x59, 0x0D, "key-off in another block than the note before"},
      {1, 4, 0x00, 0x00, "key-off in a channel without a note: ==="},
      {1, 8, 0x00, 0x04, "a key-off no === makes"},
      {2, 1, 0x12, 0x34, "a struck cell that is no note"},
      {2, 3, 0x12, 0x14, "key-off at its pitch: ==="},
      {3, 0, 0x67, 0x0E, "key-off of the note round the loop: ==="},
      {3, 60, 0x67, 0x2E, "A#3"},
      {4, 63, 0x8B, 0x3E, "B-7 on the last row"},
      {4, 20, 0xFF, 0x00, "half an empty cell"},
      {4, 21, 0x00, 0xFF, "the other half"},
  };
  SongTables tables = CompileSongText(SongText(), "t");
  for (const auto& c : cells) {
    tables.pattern[PatternCellByte(c.ch, c.row)] = static_cast<std::uint8_t>(c.frequency);
    tables.pattern[PatternCellByte(c.ch, c.row) + 1] = static_cast<std::uint8_t>(c.keyBlock);
  }
  const std::string text = DumpSongText(tables);
  const SongTables again = CompileSongText(text, "dump");
  for (const auto& c : cells) {
    // The row is looked up in both tables, and the whole text is printed on failure to show which
    // form the dump chose for the cell.
    EXPECT_EQ(Cell(again, c.ch, c.row), Cell(tables, c.ch, c.row)) << c.what << "\n" << text;
  }
  // This also covers the cells left alone, including the rows past 63 that the text does not show.
  EXPECT_TRUE(again.pattern == tables.pattern) << "a cell not listed above changed";
  EXPECT_EQ(DumpSongText(again), text);
}

TEST(SongText, DumpRefusesWhatTheTextCannotHold) {
  // For instruments, "at" is a byte offset, twice the word number, and word = group * 5 + channel.
  // Word 40 is group 8 of channel 0 and word 46 is group 9 of channel 1; offset 1 is the high byte
  // of word 0. In the pattern case, 40h in one byte is enough to make the cell at row 64 no longer
  // empty.
  const struct {
    int at;
    bool pattern;
    std::uint8_t value;
    std::string error;
  } cases[] = {
      {PatternCellByte(3, 64), true, 0x40, "channel 3 has an event at row 64"},
      {1, false, 0x40, "instrument word 0 has a high byte"},
      {2 * 40, false, 0x40, "instrument 0: C0h bits 7-4 set"},
      {2 * 40, false, 0x10, "instrument 0: C0h bits 7-4 set"},
      {2 * 46, false, 0x40, "instrument 1: E0h bits 7-2 set"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // Compiled afresh for each case, so the changed byte is the only thing the dump can object to.
    SongTables tables = CompileSongText(SongText(), "t");
    (c.pattern ? tables.pattern[c.at] : tables.instruments[c.at]) = c.value;
    try {
      DumpSongText(tables);
      ADD_FAILURE() << "dumped";
    } catch (const SongTextError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
    }
  }
}

// The demo plays the committed files; they must be what the committed text says.
TEST(SongFiles, TheCommittedFilesAreTheirText) {
  SongTables tables = CompileSongText(ReadText("breath.song"), "breath.song");
  // The files are compared whole, header included, so a different marker, segment or length field
  // fails as well as a different note.
  auto mtp = ReadWholeFile("breath.MTP");
  auto mti = ReadWholeFile("breath.MTI");
  EXPECT_EQ(mtp, MakeMemoryImage(tables.pattern))
      << "run: galvorine-song compile breath.song breath";
  EXPECT_EQ(mti, MakeMemoryImage(tables.instruments))
      << "run: galvorine-song compile breath.song breath";
  // The sizes are checked against the constants too, independently of the tables the text compiled
  // to.
  EXPECT_EQ(mtp.size(), 7u + kPatternBytes);
  EXPECT_EQ(mti.size(), 7u + kInstrumentBytes);
}

TEST(SongFiles, ReadingAFileTheToolDidNotWriteIsRefused) {
  // Four bytes, so a valid file has 7 + 4 = 11. This reader is stricter than LoadMemoryImage,
  // which ignores marker, segment and offset and accepts a payload shorter than the table.
  std::vector<std::uint8_t> table(4);
  const struct {
    std::vector<std::uint8_t> file;
    std::string error;
  } cases[] = {
      {{0xFD, 0, 0, 0, 0, 4}, "shorter than the 7-byte header"},
      {{0xFE, 0, 0, 0, 0, 4, 0, 1, 2, 3, 4}, "marker is not FDh"},
      {{0xFD, 0, 0xA0, 0, 0, 4, 0, 1, 2, 3, 4}, "segment and offset are not 0"},
      {{0xFD, 0, 0, 0, 0, 3, 0, 1, 2, 3}, "payload length 3, not 4"},
      {{0xFD, 0, 0, 0, 0, 4, 0, 1, 2, 3}, "10 bytes, not 11"},
      {{0xFD, 0, 0, 0, 0, 4, 0, 1, 2, 3, 4, 5}, "12 bytes, not 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    try {
      ReadMemoryImage(c.file, table, "x.MTP");
      ADD_FAILURE() << "read";
    } catch (const SongFileError& error) {
      // The whole message is compared, so the file's name must come first and nothing may follow
      // the reason.
      EXPECT_EQ(std::string(error.what()), "x.MTP: " + c.error);
    }
  }
  // An image made by MakeMemoryImage must be accepted, which shows that the refusals above come
  // from the altered bytes.
  ReadMemoryImage(MakeMemoryImage(std::vector<std::uint8_t>{9, 8, 7, 6}), table, "x.MTP");
  EXPECT_EQ(table, (std::vector<std::uint8_t>{9, 8, 7, 6}));
}

// A folder opens like a file but cannot be read: it must fail, not read as empty.
TEST(SongFiles, WhatCannotBeReadIsRefusedByName) {
  // The reasons are the system's own error texts, so these strings depend on the platform's
  // wording.
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"no-such.MTP", "no-such.MTP: No such file or directory"},
      {".", ".: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      ReadWholeFile(c.path);
      ADD_FAILURE() << "read";
    } catch (const SongFileError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
  }
}

}  // namespace

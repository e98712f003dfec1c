// The song loader: the memory-image container, its failures, and the instruments it
// programs into the chip.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "music/opl.h"
#include "tests/music/music_fixture.h"
#include "tests/support/as_nobody.h"
#include "tests/support/port_log.h"

namespace {

// The fatal report goes to standard output; a death test reads standard error.
void ReportToStderr() {
  // The dup2 runs inside the EXPECT_EXIT statement, so it changes the dying child's descriptor 1
  // and the test program's own standard output stays as it was.
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// At the exit of a dying child: the first bytes of the pattern table, so that the
// test sees what was stored before the failure.
void PrintPatternHead() {
  // Registered with std::atexit, so it prints only if the loader leaves through a normal exit,
  // which runs such handlers.
  std::fprintf(stderr, "stored:");
  for (int i = 0; i < 8; ++i) std::fprintf(stderr, " %02X", PatternCells[i]);
  std::fprintf(stderr, "\n");
}

// Counts values sent to the data port. An address written alone adds nothing, because
// RegisterWrites makes an entry only when a value follows.
void PrintPortWrites() {
  std::fprintf(stderr, "port writes: %zu\n", RegisterWrites(OplPortLog()).size());
}

// The two endings tell the steps apart: a failure to open the file reports the first address, a
// failure while reading it the second.
constexpr const char* kOpenAddress = " in module GALVORINE at address 0A00:0010";
constexpr const char* kReadAddress = " in module GALVORINE at address 0A00:0020";

using LoaderTest = MusicTest;
using LoaderDeathTest = MusicTest;

TEST_F(LoaderDeathTest, EveryFailureEndsWithItsMessage) {
  // A directory exists under the expected name, so it gives an access error at the open and not
  // "File not found".
  std::filesystem::create_directory(Path("folder.MTP"));
  WriteFile("empty.MTP", {});
  // Six bytes, one short of the seven-byte header: the high byte of the length is absent.
  WriteFile("header.MTP", {0xFD, 0, 0, 0, 0, 0x00});
  // The length field promises the whole table, but only 100 payload bytes follow.
  WriteFile("short.MTP", Image(kPatternBytes, std::vector<std::uint8_t>(100, 1)));
  // Here the payload is complete and agrees with its length field. The one thing wrong is that it
  // exceeds the table by a byte.
  WriteFile("large.MTP", Image(kPatternBytes + 1, std::vector<std::uint8_t>(kPatternBytes + 1, 1)));
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"missing.MTP", std::string("File not found") + kOpenAddress},
      {"nowhere/song.MTP", std::string("Path not found") + kOpenAddress},
      {"folder.MTP", std::string("Path/File access error") + kOpenAddress},
      {"empty.MTP", std::string("Bad file mode") + kReadAddress},
      {"header.MTP", std::string("Bad file mode") + kReadAddress},
      {"short.MTP", std::string("Bad file mode") + kReadAddress},
      {"large.MTP", std::string("Bad file mode") + kReadAddress},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The expected text is searched for as a regular expression. The newlines at both ends make
    // the message fill a line by itself, so extra words before or after it fail the test.
    EXPECT_EXIT(
        {
          ReportToStderr();
          LoadMemoryImage(Path(c.file), PatternCells);
        },
        testing::ExitedWithCode(1), "\n" + c.message + "\n");
  }
}

// Root, whom permissions do not stop, reads it as nobody.
TEST_F(LoaderDeathTest, AnUnreadableFileIsRefused) {
  WriteFile("locked.MTP", Image(kPatternBytes, EmptyPattern()));
  chmod(Path("locked.MTP").c_str(), 0);
  // Path("") is the scratch directory itself. It must be open to other users, or nobody would be
  // stopped at the directory and the file's own mode would go untested.
  chmod(Path("").c_str(), 0755);
  // The change of user happens in the child, so the test program keeps its rights and can go on to
  // later tests.
  EXPECT_EXIT(
      {
        ReportToStderr();
        if (geteuid() == 0 && !BecomeNobody()) {
          // Exit code 3 differs from the expected 1, so a child that could not change user fails
          // the test and is not mistaken for a refusal.
          std::fputs("cannot leave root", stderr);
          std::_Exit(3);
        }
        LoadMemoryImage(Path("locked.MTP"), PatternCells);
      },
      testing::ExitedWithCode(1), std::string("Path/File access error") + kOpenAddress);
}

// A payload cut short keeps what came; one too large for the table stores nothing.
TEST_F(LoaderDeathTest, AFailedReadLeavesWhatCameAndNothingMore) {
  // The header announces the full table and three bytes follow. They are distinct, so the printed
  // head shows both their order and where storing stopped.
  WriteFile("short.MTP", Image(kPatternBytes, {0x11, 0x22, 0x33}));
  WriteFile("large.MTP",
            Image(kPatternBytes + 2, std::vector<std::uint8_t>(kPatternBytes + 2, 0x44)));
  const struct {
    const char* file;
    const char* stored;
  } cases[] = {
      {"short.MTP", "stored: 11 22 33 00 00 00 00 00"},
      {"large.MTP", "stored: 00 00 00 00 00 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The handler is registered in the child just before the load, so it shows the table as the
    // failing load left it.
    EXPECT_EXIT(
        {
          std::atexit(PrintPatternHead);
          LoadMemoryImage(Path(c.file), PatternCells);
        },
        testing::ExitedWithCode(1), c.stored);
  }
}

TEST_F(LoaderTest, HeaderFieldsOtherThanTheLengthPlayNoPart) {
  // Each image goes into a six-byte table of zeros, so a 0 in the expected table marks a byte the
  // load did not touch. With length 3 and eight payload bytes, for example, 5 6 7 arrive and the
  // 9s do not.
  const struct {
    const char* what;
    std::vector<std::uint8_t> file;
    std::vector<std::uint8_t> table;
  } cases[] = {
      {"marker 00h, segment and offset",
       Image(4, {1, 2, 3, 4}, 0x00, 0xB800, 0x1234),
       {1, 2, 3, 4, 0, 0}},
      {"a shorter payload replaces only its bytes", Image(2, {7, 8}), {7, 8, 0, 0, 0, 0}},
      {"bytes past the payload", Image(3, {5, 6, 7, 9, 9, 9, 9, 9}), {5, 6, 7, 0, 0, 0}},
      {"a table's whole length", Image(6, {1, 2, 3, 4, 5, 6}), {1, 2, 3, 4, 5, 6}},
      {"no payload at all", Image(0, {}), {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("image.bin", c.file);
    std::vector<std::uint8_t> table(6, 0);
    LoadMemoryImage(Path("image.bin"), table);
    EXPECT_EQ(table, c.table);
  }
}

TEST_F(LoaderTest, LoadingNeverChangesTheFiles) {
  std::vector<std::uint8_t> pattern = EmptyPattern();
  SetCell(pattern, 0, 0, 0x57, 0x31);
  WriteSong(pattern, std::vector<std::uint8_t>(kInstrumentBytes, 0x21));
  auto before = std::filesystem::last_write_time(Path("song.MTP"));
  LoadSong(Path("song"));
  EXPECT_EQ(std::filesystem::last_write_time(Path("song.MTP")), before);
  EXPECT_EQ(std::filesystem::file_size(Path("song.MTP")), 7u + kPatternBytes);
  EXPECT_EQ(std::filesystem::file_size(Path("song.MTI")), 7u + kInstrumentBytes);
}

TEST_F(LoaderTest, FillsBothTablesAndStartsTheLoop) {
  std::vector<std::uint8_t> pattern = EmptyPattern();
  SetCell(pattern, 4, 639, 0xAB, 0xCD);  // the very last cell is loaded too
  std::vector<std::uint8_t> instruments(kInstrumentBytes, 0);
  // Byte 108 is the low byte of word 54, the last of the 55 words (11 groups of 5 channels), so
  // this checks the end of the instrument table.
  instruments[108] = 0x12;
  WriteSong(pattern, instruments);
  // A row other than 0, so that the check below can tell a reset from a value that was 0 already.
  CurrentRow = 17;
  LoadSong(Path("song"));
  // The loop is 64 rows long although the table goes on to row 639, whose cell is loaded but lies
  // past the loop.
  EXPECT_EQ(SongLength, 64);
  EXPECT_EQ(CurrentRow, 0);
  EXPECT_EQ(PatternCells[kPatternBytes - 2], 0xAB);
  EXPECT_EQ(PatternCells[kPatternBytes - 1], 0xCD);
  EXPECT_EQ(InstrumentTable[108], 0x12);
}

// Word g * 5 + ch holds 100 + that number, so every write names the word it came from.
TEST_F(LoaderTest, ProgramsTheFiveInstrumentsChannelByChannel) {
  std::vector<std::uint8_t> instruments(kInstrumentBytes, 0);
  for (int word = 0; word < 55; ++word) {
    instruments[2 * word] = static_cast<std::uint8_t>(100 + word);
    instruments[2 * word + 1] = 0x01;  // the high byte never reaches the chip: 0145h programs 45h
  }
  WriteSong(EmptyPattern(), instruments);
  auto writes = RecordWrites([&] { LoadSong(Path("song")); });

  // Operator registers are spread by these offsets, while the C0h group has one register per
  // channel and adds the channel number itself. Channel 4 thus gets C4h in group 8 and E9h (E0h +
  // 9) in group 10.
  const int operatorOffset[5] = {0, 1, 2, 8, 9};
  const int groupRegister[11] = {0x23, 0x20, 0x43, 0x40, 0x63, 0x60, 0x83, 0x80, 0xC0, 0xE3, 0xE0};
  std::vector<OplWrite> expected;
  for (int ch = 0; ch < 5; ++ch) {
    for (int g = 0; g < 11; ++g) {
      int reg = groupRegister[g] + (g == 8 ? ch : operatorOffset[ch]);
      // The time is set to 0 because OplWrite's comparison ignores it.
      expected.push_back({reg, 100 + g * 5 + ch, 0});
    }
  }
  EXPECT_EQ(writes, expected);
  ASSERT_EQ(writes.size(), 55u);
  // The first and last writes are spelled out by hand, so a slip in the loop that builds the
  // expected list cannot hide: word 54 carries 100 + 54 = 154.
  EXPECT_EQ(writes.front(), (OplWrite{0x23, 100, 0}));
  EXPECT_EQ(writes.back(), (OplWrite{0xE9, 154, 0}));
}

TEST_F(LoaderDeathTest, ThePatternFileFailsBeforeTheInstrumentFileIsOpened) {
  // Opened first, the instrument file (a directory) would fail with its own message.
  std::filesystem::create_directory(Path("song.MTI"));
  EXPECT_EXIT(
      {
        ReportToStderr();
        LoadSong(Path("song"));
      },
      testing::ExitedWithCode(1), std::string("\nFile not found") + kOpenAddress);
}

TEST_F(LoaderDeathTest, NoInstrumentIsProgrammedUnlessBothFilesLoad) {
  WriteFile("song.MTP", Image(kPatternBytes, EmptyPattern()));
  // The pattern file is whole and the instrument file stops after 50 bytes, so the failure comes
  // when the first table is already filled.
  WriteFile("song.MTI", Image(kInstrumentBytes, std::vector<std::uint8_t>(50, 0x21)));
  EXPECT_EXIT(
      {
        StartOplPortLog();
        std::atexit(PrintPortWrites);
        LoadSong(Path("song"));
      },
      testing::ExitedWithCode(1), "port writes: 0\n");
}

}  // namespace

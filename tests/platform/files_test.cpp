// Reading files, and the DOS messages for the ways an open fails.
#include "pc/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc/files_internal.h"
#include "tests/support/as_nobody.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so every test starts from a ten-byte song.MTP and
// an empty subfolder.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_.path() / "song.MTP") << "0123456789";
    fs::create_directory(dir_.path() / "folder");
  }
  std::string Path(const char* name) const { return dir_ / name; }

  TempFolder dir_;
};

TEST_F(FilesTest, ReadsWhatIsThereAndFewerAtTheEnd) {
  const int handle = OpenFileForReading(Path("song.MTP"));
  std::array<std::uint8_t, 7> head{};
  EXPECT_EQ(ReadFileBytes(handle, head), 7u);
  EXPECT_EQ(head[6], '6');
  std::array<std::uint8_t, 7> rest{};
  // Ten bytes read seven at a time: the first call fills its buffer, this one finds only '7', '8'
  // and '9', and the next returns 0, which marks the end of the file.
  EXPECT_EQ(ReadFileBytes(handle, rest), 3u);
  EXPECT_EQ(rest[2], '9');
  EXPECT_EQ(ReadFileBytes(handle, rest), 0u);
  CloseFile(handle);
}

TEST_F(FilesTest, FileIsNeverWritten) {
  const auto before = fs::last_write_time(dir_ / "song.MTP");
  const int handle = OpenFileForReading(Path("song.MTP"));
  EXPECT_EQ(fcntl(handle, F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_EQ(write(handle, "x", 1), -1);
  CloseFile(handle);
  EXPECT_EQ(fs::file_size(dir_ / "song.MTP"), 10u);
  EXPECT_EQ(fs::last_write_time(dir_ / "song.MTP"), before);
}

// A pipe nobody writes to must not hang the program: it reads as an empty file.
TEST_F(FilesTest, PipeWithoutWriterReadsEmpty) {
  // An ordinary blocking open of a pipe for reading waits until a writer opens it, so this test
  // would hang, not fail, if OpenFileForReading waited.
  ASSERT_EQ(mkfifo(Path("pipe.MTP").c_str(), 0600), 0);
  const int handle = OpenFileForReading(Path("pipe.MTP"));
  std::array<std::uint8_t, 7> head{};
  EXPECT_EQ(ReadFileBytes(handle, head), 0u);
  CloseFile(handle);
}

// EXPECT_EXIT matches only what the child writes to standard error, so standard output is sent
// there too. Standard input becomes empty, so a read from it meets the end of file instead of
// waiting for a key.
void ReportToStderr() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  std::freopen("/dev/null", "r", stdin);
}

TEST_F(FilesTest, FailedOpensEndWithTheDosMessage) {
  struct Case {
    const char* name;
    const char* message;
  };
  for (Case c :
       {Case{"missing.MTP", "File not found"}, Case{"", "File not found"},
        Case{"nowhere/song.MTP", "Path not found"},
        Case{"nowhere/deeper/song.MTP", "Path not found"},
        Case{"song.MTP/song.MTP", "Path not found"}, Case{"folder", "Path/File access error"},
        Case{"folder/missing.MTP", "File not found"}}) {
    SCOPED_TRACE(c.name);
    // Path("") would name the test's folder, so the empty name is passed on as an empty string.
    const std::string path = *c.name ? Path(c.name) : std::string();
    // A missing file also names, on standard error, where it was looked for.
    const std::string where = std::string(c.message) == "File not found"
                                  ? "galvorine: looked for '" + path + "'[^\n]*\n"
                                  : std::string();
    EXPECT_EXIT(
        {
          ReportToStderr();
          OpenFileForReading(path);
        },
        testing::ExitedWithCode(1),
        "^" + where + "\n" + c.message + " in module GALVORINE at address 0A00:0010\n$");
  }
}

// Tests run as root, whom permissions do not stop: the child gives up root first.
TEST_F(FilesTest, RefusedAccessIsAnAccessError) {
  std::ofstream(dir_ / "locked.MTP") << "x";
  chmod(Path("locked.MTP").c_str(), 0);
  // The user nobody must be able to pass through the folder, so that the refusal comes from the
  // file's own mode 0.
  chmod(dir_.path().c_str(), 0755);
  const std::string path = Path("locked.MTP");
  EXPECT_EXIT(
      {
        ReportToStderr();
        if (geteuid() == 0 && !BecomeNobody()) {
          std::fputs("cannot leave root", stderr);
          // Code 3 differs from the expected 1, so a child that is still root fails the test
          // before it can open the locked file.
          std::_Exit(3);
        }
        OpenFileForReading(path);
      },
      testing::ExitedWithCode(1),
      "^\nPath/File access error in module GALVORINE at address 0A00:0010\n$");
}

// ENOENT has two messages, chosen by whether the folder exists: /a.MTP lies in the root folder, so
// only the file is missing, while /no/such/folder/a.MTP has no folder to look in. EIO and
// ENAMETOOLONG also end as "File not found".
TEST(OpenFailureMessageTest, ErrorsMapToDosMessages) {
  struct Case {
    int error;
    const char* path;
    const char* message;
  };
  for (Case c :
       {Case{EACCES, "a.MTP", "Path/File access error"},
        Case{EPERM, "a.MTP", "Path/File access error"}, Case{EBUSY, "a.MTP", "Permission denied"},
        Case{ETXTBSY, "a.MTP", "Permission denied"}, Case{EAGAIN, "a.MTP", "Permission denied"},
        Case{ENOENT, "a.MTP", "File not found"}, Case{ENOENT, "/a.MTP", "File not found"},
        Case{ENOENT, "/no/such/folder/a.MTP", "Path not found"},
        Case{ENOTDIR, "/no/such/folder/a.MTP", "Path not found"},
        Case{EIO, "a.MTP", "File not found"}, Case{ENAMETOOLONG, "a.MTP", "File not found"}}) {
    EXPECT_EQ(OpenFailureMessage(c.error, c.path), c.message) << c.error << " " << c.path;
  }
}

}  // namespace

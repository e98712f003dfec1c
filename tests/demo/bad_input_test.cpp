// Bad song files end to end: the built program, started in a folder holding a broken
// song, gives the system's own report, exits 1, and writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/fatal.h"
#include "tests/host/run_program.h"
#include "tests/support/temp_folder.h"
#include "warnings/gcc_false_positive.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSongs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
constexpr uid_t kNobody = 65534;

using Bytes = std::vector<std::uint8_t>;

Bytes Read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A memory-image header claiming the given payload length, and that many bytes.
Bytes Image(std::uint16_t claimed, std::size_t present) {
  const std::array<std::uint8_t, 7> header = {0xFD,
                                              0,
                                              0,
                                              0,
                                              0,
                                              static_cast<std::uint8_t>(claimed & 0xFF),
                                              static_cast<std::uint8_t>(claimed >> 8)};
  // Sized once: growing a vector from a short start draws false out-of-bounds
  // warnings from GCC 12.
  Bytes bytes(header.size() + present, 0x11);
  std::copy(header.begin(), header.end(), bytes.begin());
  return bytes;
}

struct Result {
  int exitCode = -1;
  std::string out;
};

// Runs the offline render with standard input from /dev/null (so the report does not
// wait for a key), as user nobody when asked, and collects standard output.
Result RunDemoIn(const fs::path& folder, const std::vector<std::string>& args, bool asNobody) {
  const std::string outPath = (folder.parent_path() / "stdout.txt").string();
  pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    if (chdir(folder.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(GALVORINE_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    execv(GALVORINE_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Result result;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = ReadWholeFile(outPath);
  unlink(outPath.c_str());
  return result;
}

std::string Report(std::string_view message, std::string_view address) {
  // GCC 12 warns of an overlap inside std::string when a literal goes in front of a
  // temporary string (GCC bug 105651); there is none.
  GALVORINE_GCC_IGNORE_BEGIN("-Wrestrict")
  return "\n" + std::string(message) + " in module GALVORINE at address " + std::string(address) +
         "\n";
  GALVORINE_GCC_IGNORE_END
}

// Every file of the folder with its bytes, to prove that nothing was written.
std::map<std::string, Bytes> Contents(const fs::path& folder) {
  std::map<std::string, Bytes> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    contents[entry.path().lexically_relative(folder).string()] =
        entry.is_regular_file() ? Read(entry.path()) : Bytes{};
  return contents;
}

struct Case {
  const char* name;
  std::function<void(const fs::path&)> breakSong;
  std::string_view message;
  std::string_view address;
  bool asNobody = false;
};

TEST(BadSongFiles, EachGivesItsReportExitsOneAndWritesNothing) {
  const std::vector<Case> cases = {
      {"no song file", [](const fs::path& f) { fs::remove(f / "breath.MTP"); }, "File not found",
       FaultAddress::kOpenFile},
      {"a directory in the pattern file's place",
       [](const fs::path& f) {
         fs::remove(f / "breath.MTP");
         fs::create_directory(f / "breath.MTP");
       },
       "Path/File access error", FaultAddress::kOpenFile},
      {"an unreadable pattern file",
       [](const fs::path& f) { fs::permissions(f / "breath.MTP", fs::perms::none); },
       "Path/File access error", FaultAddress::kOpenFile, geteuid() == 0},
      {"shorter than its header",
       [](const fs::path& f) {
         Write(f / "breath.MTP", {0xFD, 0, 0});
       },
       "Bad file mode", FaultAddress::kReadFile},
      {"a payload shorter than its length field",
       [](const fs::path& f) { Write(f / "breath.MTP", Image(6400, 100)); }, "Bad file mode",
       FaultAddress::kReadFile},
      {"a length field larger than the table",
       [](const fs::path& f) { Write(f / "breath.MTI", Image(111, 111)); }, "Bad file mode",
       FaultAddress::kReadFile},
      {"no instrument file beside a sound pattern file",
       [](const fs::path& f) { fs::remove(f / "breath.MTI"); }, "File not found",
       FaultAddress::kOpenFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec |
                                     fs::perms::others_exec | fs::perms::others_write |
                                     fs::perms::others_read);
    const fs::path folder = root.path() / "song";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    fs::copy_file(kSongs / "breath.MTP", folder / "breath.MTP");
    fs::copy_file(kSongs / "breath.MTI", folder / "breath.MTI");
    c.breakSong(folder);
    const auto before = Contents(folder);

    const Result result = RunDemoIn(
        folder, {"--output", "frames%05d.png", "--frames", "3", "--opl", "none"}, c.asNobody);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, Report(c.message, c.address));
    EXPECT_EQ(Contents(folder), before) << "the program wrote into the song's folder";
  }
}

// A refused instrument file is found before any instrument is programmed: the chip
// hears the reset and nothing else.
TEST(BadSongFiles, NoInstrumentIsProgrammedWhenTheInstrumentFileFails) {
  TempFolder root;
  const fs::path& folder = root.path();
  fs::copy_file(kSongs / "breath.MTP", folder / "breath.MTP");
  Write(folder / "breath.MTI", Image(110, 20));
  const Result result = RunDemoIn(folder, {"--output", "chip.vgm", "--opl", "none"}, false);
  ASSERT_EQ(result.exitCode, 1);

  // VGM commands from the data offset on: 5Ah register value, waits, 66h at the end.
  const Bytes vgm = Read(folder / "chip.vgm");
  ASSERT_GT(vgm.size(), 0x40u);
  const std::size_t dataOffset = 0x34 + (vgm[0x34] | vgm[0x35] << 8 | vgm[0x36] << 16);
  int writes = 0;
  for (std::size_t at = dataOffset; at < vgm.size() && vgm[at] != 0x66;) {
    const std::uint8_t command = vgm[at];
    if (command == 0x5A) {
      const std::uint8_t reg = vgm[at + 1], value = vgm[at + 2];
      EXPECT_EQ(value, reg == 0x01 ? 0x20 : 0x00) << "register " << int(reg);
      ++writes;
      at += 3;
    } else if (command == 0x61) {
      at += 3;
    } else if (command == 0x62 || command == 0x63 || (command >= 0x70 && command <= 0x7F)) {
      at += 1;
    } else {
      FAIL() << "unexpected VGM command " << int(command);
    }
  }
  EXPECT_EQ(writes, 218);
}

}  // namespace

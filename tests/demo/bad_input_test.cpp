// Bad song files end to end: the built program, started in a folder holding a broken
// song, gives the system's own report, exits 1, and writes nothing; the song and
// model tools, given bad input or outputs that are not theirs, say why in one line
// and clobber nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/fatal.h"
#include "tests/host/run_program.h"
#include "tests/support/as_nobody.h"
#include "tests/support/temp_folder.h"
#include "warnings/gcc_false_positive.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSongs = fs::path(GALVORINE_SOURCE_DIR) / "songs";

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
  const std::string program = asNobody ? RunnableByNobody(GALVORINE_BINARY) : GALVORINE_BINARY;
  pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && !BecomeNobody()) _exit(125);
    if (chdir(folder.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    execv(program.c_str(), argv.data());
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

struct ToolRun {
  int exitCode = -1;
  std::string err;
};

// Runs a tool in folder with standard output to stdoutPath, as user nobody when asked,
// with files limited to fileSizeLimit bytes (a full disk) when that is not 0.
ToolRun RunTool(const fs::path& folder, const std::string& tool,
                const std::vector<std::string>& args, const std::string& stdoutPath, bool asNobody,
                long fileSizeLimit) {
  const std::string errPath = (folder.parent_path() / "stderr.txt").string();
  const std::string program = asNobody ? RunnableByNobody(tool) : tool;
  pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && !BecomeNobody()) _exit(125);
    if (chdir(folder.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
      const rlimit limit = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ToolRun run;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.err = ReadWholeFile(errPath);
  unlink(errPath.c_str());
  return run;
}

// What each name of the folder is: the bytes of a file, the target of a link.
std::map<std::string, std::string> Kinds(const fs::path& folder) {
  std::map<std::string, std::string> kinds;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      kinds[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      const Bytes bytes = Read(entry.path());
      kinds[name] = std::string(bytes.begin(), bytes.end());
    } else {
      kinds[name] = entry.is_directory() ? "folder" : "other";
    }
  }
  return kinds;
}

struct ToolCase {
  const char* name;
  std::function<void(const fs::path&)> prepare;  // in a folder holding the song and its text
  std::string tool;
  std::vector<std::string> args;
  int exitCode;
  std::string inErr;  // a part of the one line on standard error ("" for none)
  // What must hold afterwards; by default, that nothing in the folder changed.
  std::function<void(const fs::path&)> check = nullptr;
  std::string stdoutPath = "";
  bool asNobody = false;
  long fileSizeLimit = 0;
};

const std::string kSongTool = GALVORINE_SONG_TOOL;
const std::string kModelTool = GALVORINE_MODEL_TOOL;
const fs::path kLetters = fs::path(GALVORINE_SOURCE_DIR) / "tools/model/letters.txt";

// breath.song with its first "feedback 3" line replaced.
void SongWithFeedback(const fs::path& folder, const std::string& name, const std::string& line) {
  const Bytes song = Read(folder / "breath.song");
  std::string text(song.begin(), song.end());
  text.replace(text.find("feedback 3"), 10, line);
  Write(folder / name, Bytes(text.begin(), text.end()));
}

void ExpectCharacterDevice(const char* path) {
  struct stat status;
  ASSERT_EQ(stat(path, &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode)) << path << " is no longer a device";
}

TEST(BadToolInput, EachIsRefusedInOneLineAndClobbersNothing) {
  const auto nothing = [](const fs::path&) {};
  const std::vector<ToolCase> cases = {
      {"a number past any int",
       [](const fs::path& f) { SongWithFeedback(f, "x.song", "feedback 99999999999"); },
       kSongTool,
       {"compile", "x.song", "breath"},
       1,
       ": feedback '99999999999' is not 0 to 7"},
      {"a terminal's escape sequence as a word",
       [](const fs::path& f) { SongWithFeedback(f, "x.song", "\x1b]0;title\a"); },
       kSongTool,
       {"compile", "x.song", "breath"},
       1,
       ": unknown word '\\x1b]0;title\\x07'"},
      {"an endless device as the song text",
       nothing,
       kSongTool,
       {"compile", "/dev/zero", "breath"},
       1,
       "/dev/zero: larger than 1 MiB"},
      {"an empty song text",
       [](const fs::path& f) { Write(f / "x.song", {}); },
       kSongTool,
       {"compile", "x.song", "breath"},
       1,
       "x.song: the file is empty"},
      {"an empty pattern file",
       [](const fs::path& f) { Write(f / "breath.MTP", {}); },
       kSongTool,
       {"dump", "breath"},
       1,
       "breath.MTP: the file is empty"},
      {"a byte-order mark before the text",
       [](const fs::path& f) {
         Bytes text = {0xEF, 0xBB, 0xBF};
         const Bytes song = Read(f / "breath.song");
         text.insert(text.end(), song.begin(), song.end());
         Write(f / "x.song", text);
         fs::copy_file(f / "breath.MTP", f / "kept.MTP");
         fs::copy_file(f / "breath.MTI", f / "kept.MTI");
       },
       kSongTool,
       {"compile", "x.song", "breath"},
       0,
       "",
       [](const fs::path& f) {
         EXPECT_EQ(Read(f / "breath.MTP"), Read(f / "kept.MTP"));
         EXPECT_EQ(Read(f / "breath.MTI"), Read(f / "kept.MTI"));
       }},
      // Run as root, these two replaced /dev/null and the link with plain files.
      {"a device as the dump's target",
       nothing,
       kSongTool,
       {"dump", "breath", "/dev/null"},
       0,
       "",
       [](const fs::path&) { ExpectCharacterDevice("/dev/null"); }},
      {"a link as the dump's target",
       [](const fs::path& f) { fs::create_symlink("breath.song", f / "link.song"); },
       kSongTool,
       {"dump", "breath", "link.song"},
       0,
       "",
       [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(f / "link.song"));
         EXPECT_EQ(Read(f / "breath.song"), Read(f / "link.song"));
       }},
      {"a full standard output",
       nothing,
       kSongTool,
       {"dump", "breath"},
       1,
       "cannot write standard output: No space left on device",
       nullptr,
       "/dev/full"},
      // The pair is written whole or not at all.
      {"a folder in the instrument file's place",
       [](const fs::path& f) { fs::create_directory(f / "new.MTI"); },
       kSongTool,
       {"compile", "breath.song", "new"},
       1,
       "cannot write new.MTI: Is a directory"},
      {"a disk that fills up",
       nothing,
       kSongTool,
       {"compile", "breath.song", "breath"},
       1,
       "cannot write breath.MTP: File too large",
       nullptr,
       "",
       false,
       4000},
      // Root, whom permissions do not stop, runs this one as nobody in a sticky folder
      // where the pattern file is nobody's and the instrument file root's. Anyone else,
      // who cannot give a file away, finds the instrument file behind a link in a
      // folder of its own that it may not write.
      geteuid() == 0
          ? ToolCase{"an instrument file the user may not replace",
                     [](const fs::path& f) {
                       fs::permissions(f, fs::perms::all | fs::perms::sticky_bit);
                       ASSERT_EQ(chown((f / "breath.MTP").c_str(), kNobody, kNogroup), 0);
                       fs::permissions(f / "breath.MTI", fs::perms::all & ~fs::perms::owner_exec &
                                                             ~fs::perms::group_exec &
                                                             ~fs::perms::others_exec);
                     },
                     kSongTool,
                     {"compile", "breath.song", "breath"},
                     1,
                     "cannot write breath.MTI: Operation not permitted",
                     nullptr,
                     "",
                     true}
          : ToolCase{"an instrument file the user may not replace",
                     [](const fs::path& f) {
                       fs::create_directory(f / "locked");
                       fs::rename(f / "breath.MTI", f / "locked/breath.MTI");
                       fs::create_symlink("locked/breath.MTI", f / "breath.MTI");
                       fs::permissions(f / "locked", fs::perms::owner_read | fs::perms::owner_exec);
                     },
                     kSongTool,
                     {"compile", "breath.song", "breath"},
                     1,
                     "cannot write breath.MTI: Permission denied",
                     [](const fs::path& f) {
                       fs::permissions(f / "locked", fs::perms::owner_all);
                       EXPECT_EQ(Read(f / "breath.MTP"), Read(kSongs / "breath.MTP"))
                           << "the pattern file was replaced without its instrument file";
                     }},
      {"an endless device as the letters",
       nothing,
       kModelTool,
       {"/dev/zero"},
       1,
       "/dev/zero: larger than 1 MiB"},
      {"a full standard output for the model",
       nothing,
       kModelTool,
       {kLetters.string()},
       1,
       "cannot write standard output: No space left on device",
       nullptr,
       "/dev/full"},
      {"a link as the model's output",
       [](const fs::path& f) { fs::create_symlink("breath.song", f / "model.cpp"); },
       kModelTool,
       {kLetters.string(), "model.cpp"},
       0,
       "",
       [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(f / "model.cpp"));
         const Bytes source = Read(f / "breath.song");
         EXPECT_EQ(std::string(source.begin(), source.end()).rfind("// The logo's model", 0), 0u);
       }},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    fs::permissions(root.path(), fs::perms::all);
    const fs::path folder = root.path() / "song";
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::all);
    for (const char* name : {"breath.MTP", "breath.MTI", "breath.song"})
      fs::copy_file(kSongs / name, folder / name);
    c.prepare(folder);
    const auto before = Kinds(folder);
    const std::string stdoutPath =
        c.stdoutPath.empty() ? (root.path() / "stdout.txt").string() : c.stdoutPath;
    const ToolRun run = RunTool(folder, c.tool, c.args, stdoutPath, c.asNobody, c.fileSizeLimit);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.inErr.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "raw escape on the terminal";
    }
    if (c.check) {
      c.check(folder);
    } else {
      EXPECT_EQ(Kinds(folder), before) << "the tool changed the folder";
    }
  }
}

// A song file that is a FIFO whose writer never writes: the program waits, and a
// signal ends it at once and in order, as it would in the frame loop.
TEST(BadSongFiles, ASilentFifoGivesWayToASignal) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempFolder folder;
    ASSERT_EQ(mkfifo((folder.path() / "breath.MTP").c_str(), 0600), 0);
    // A writer that holds the pipe open and writes nothing.
    const int writer = open((folder.path() / "breath.MTP").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    fs::copy_file(kSongs / "breath.MTI", folder.path() / "breath.MTI");
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder.path().c_str()) != 0) _exit(126);
      int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      execl(GALVORINE_BINARY, GALVORINE_BINARY, "--output", "sound.wav", nullptr);
      _exit(127);
    }
    // Long enough to be waiting in the read; the signal must not be swallowed there.
    usleep(300 * 1000);
    kill(pid, signal);
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 500 && ended == 0; ++wait) {
      ended = waitpid(pid, &status, WNOHANG);
      if (ended == 0) usleep(10 * 1000);
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "still reading five seconds after the signal";
    }
    close(writer);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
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

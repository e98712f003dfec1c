// Bad song files end to end: the built program, started in a folder holding a broken
// song, gives the system's own report, exits 1, and writes nothing; the song and
// model tools, given bad input or outputs that are not theirs, say why in one line
// and clobber nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
#include <set>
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

// A file that cannot be opened gives an empty vector, not an error, because the stream iterator
// then starts at its end.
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
  // Stays -1 when the program dies from a signal, which no expected exit code matches.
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
  // Keys are relative paths. Directories are entered with empty bytes, so a newly made directory
  // shows as a difference just as a new file does.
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
  // Set only for the unreadable file when the tests run as root, since root could read it whatever
  // its permission bits say.
  bool asNobody = false;
};

TEST(BadSongFiles, EachGivesItsReportExitsOneAndWritesNothing) {
  // Each entry breaks one thing in an otherwise whole copy. Image(111, 111) really holds the 111
  // bytes it claims, so only the size of the claim can be refused, whereas Image(6400, 100) runs
  // out of data.
  const std::vector<Case> cases = {
      {"no song file", [](const fs::path& f) { fs::remove(f / "breath.MTP"); }, "File not found",
       FaultAddress::kOpenFile},
      {"a directory in the pattern file's place",
       [](const fs::path& f) {
         // The file has to go first, as a directory cannot be created over it.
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
    // Nobody must be able to pass through this folder to reach the song and to create the output
    // file here.
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_exec |
                                     fs::perms::others_exec | fs::perms::others_write |
                                     fs::perms::others_read);
    const fs::path folder = root.path() / "song";
    fs::create_directory(folder);
    // With the folder writable by everyone, an unchanged folder means the program did not write,
    // not that it was denied.
    fs::permissions(folder, fs::perms::all);
    fs::copy_file(kSongs / "breath.MTP", folder / "breath.MTP");
    fs::copy_file(kSongs / "breath.MTI", folder / "breath.MTI");
    c.breakSong(folder);
    // Taken after the damage, so only what the program itself does can make a difference.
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
const std::string kIconTool = GALVORINE_ICON_TOOL;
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
      // Root may rename a file over a device: the picture must go into it instead.
      // Root gets a device of its own to try it on; anyone else, who could not
      // replace one, the machine's behind a link.
      {"a full device as the icon's file",
       [](const fs::path& f) {
         if (geteuid() != 0 || mknod((f / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
           fs::create_symlink("/dev/full", f / "full");
       },
       kIconTool,
       {"16", "full"},
       1,
       "No space left on device",
       [](const fs::path& f) { ExpectCharacterDevice(fs::canonical(f / "full").c_str()); }},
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
    const int writer =
        open((folder.path() / "breath.MTP").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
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
    // Once the program has the song open (its signals are caught by then, however
    // long a busy machine took to start it), it is in the read or about to be; the
    // signal must not be swallowed there. Until the program runs, the child still
    // holds the test's own end of the FIFO.
    const std::string process = "/proc/" + std::to_string(pid);
    const auto hasSongOpen = [&] {
      std::error_code error;
      if (fs::read_symlink(process + "/exe", error) != fs::canonical(GALVORINE_BINARY))
        return false;
      for (const auto& fd : fs::directory_iterator(process + "/fd", error))
        if (fs::read_symlink(fd.path(), error) == folder.path() / "breath.MTP") return true;
      return false;
    };
    for (int wait = 0; wait < 3000 && !hasSongOpen(); ++wait) usleep(10 * 1000);
    usleep(50 * 1000);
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

// A program started beside the test with every standard stream on /dev/null, the
// one numbered `closed` (-1: none) closed before it starts.
pid_t StartWithStreams(const fs::path& folder, const std::string& program,
                       const std::vector<std::string>& args, int closed) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int devNull = open("/dev/null", O_RDWR);
    for (int descriptor = 0; descriptor <= 2; ++descriptor) dup2(devNull, descriptor);
    if (devNull > 2) close(devNull);
    if (closed >= 0) close(closed);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// The exit code, or 128 + the signal that ended it.
int WaitForEnd(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Where descriptor n of process pid leads; "" when it is closed.
std::string DescriptorTarget(pid_t pid, int n) {
  std::error_code error;
  const fs::path target =
      fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(n), error);
  return error ? "" : target.string();
}

// Waits (up to five seconds) until the process runs program (it has started it:
// before, it holds the test's own descriptors) and one of its descriptors leads to
// path.
bool WaitUntilOpen(pid_t pid, const std::string& program, const fs::path& path) {
  const fs::path running = fs::canonical(program);
  for (int wait = 0; wait < 500; ++wait) {
    std::error_code error;
    if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) != running) {
      usleep(10 * 1000);
      continue;
    }
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
      if (DescriptorTarget(pid, std::stoi(entry.path().filename().string())) == path.string())
        return true;
    usleep(10 * 1000);
  }
  return false;
}

// Standard input, output or error closed at start: each program puts /dev/null in
// its place before it opens anything, so no file it opens can be one of them (with
// standard output closed the first recording was descriptor 1, and the exit banner
// went into its samples). Each program is caught reading its input from a FIFO
// that is held silent, when its outputs are open already, and its descriptors
// 0, 1 and 2 looked at.
TEST(ClosedStandardStreams, EachProgramPutsDevNullInTheirPlace) {
  struct Program {
    const char* name;
    std::string path;
    std::vector<std::string> args;
    std::string input;  // made a FIFO
  };
  const Program programs[] = {
      {"the demo",
       GALVORINE_BINARY,
       {"--output", "sound.wav", "--output", "f%05d.png"},
       "breath.MTP"},
      {"the song tool", kSongTool, {"compile", "held.song", "new"}, "held.song"},
      {"the model tool", kModelTool, {"held.txt", "model.cpp"}, "held.txt"},
  };
  for (const Program& program : programs) {
    for (int closed = 0; closed <= 2; ++closed) {
      SCOPED_TRACE(std::string(program.name) + ", descriptor " + std::to_string(closed));
      TempFolder folder;
      fs::copy_file(kSongs / "breath.MTI", folder.path() / "breath.MTI");
      const fs::path input = folder.path() / program.input;
      ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
      const int writer = open(input.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(writer, 0);
      const pid_t pid = StartWithStreams(folder.path(), program.path, program.args, closed);
      EXPECT_TRUE(WaitUntilOpen(pid, program.path, input)) << "never read its input";
      for (int n = 0; n <= 2; ++n) EXPECT_EQ(DescriptorTarget(pid, n), "/dev/null") << n;
      kill(pid, SIGKILL);
      WaitForEnd(pid);
      close(writer);
    }
  }
}

// Every kind of output, once each; the frames and the voices by their patterns.
const std::vector<std::string> kEveryOutputKind = {"good.wav",  "v%d.wav",   "good.vgm",
                                                   "good.mkv",  "good.webm", "good.mp4",
                                                   "f%05d.png", "last.png"};

// A folder holding the song and one without it, beside the folder of the outputs.
struct RenderFolders {
  TempFolder root;
  fs::path song = root.path() / "song";
  fs::path empty = root.path() / "empty";
  fs::path out = root.path() / "out";
  RenderFolders() {
    for (const fs::path& folder : {song, empty, out}) fs::create_directory(folder);
    for (const char* name : {"breath.MTP", "breath.MTI"}) fs::copy_file(kSongs / name, song / name);
  }
};

// A run that fails before its first frame (no song in the folder, an output that
// cannot be made after the others, a signal while the song is read) leaves the
// files of the render before it as they were, and makes none where there was none:
// the recordings are written under temporary names until the first frame.
TEST(BadSongFiles, ARunThatFailsBeforeItsFirstFrameKeepsTheFilesOfTheOneBefore) {
  struct Cause {
    const char* name;
    int exitCode;
    std::function<void(RenderFolders&)> prepare;
    std::function<fs::path(RenderFolders&)> folder;  // where the failing run starts
    std::vector<std::string> moreArgs;
    bool signal = false;
  };
  const Cause causes[] = {
      {"no song in the folder",
       1,
       [](RenderFolders&) {},
       [](RenderFolders& f) { return f.empty; },
       {}},
      {"a later output that cannot be made",
       2,
       [](RenderFolders& f) { fs::create_symlink(f.root.path() / "gone/x.wav", f.song / "l.wav"); },
       [](RenderFolders& f) { return f.song; },
       {"--output", "l.wav"}},
      {"a signal while the song is read",
       128 + SIGTERM,
       [](RenderFolders& f) {
         fs::remove(f.empty / "breath.MTP");
         mkfifo((f.empty / "breath.MTP").c_str(), 0600);
       },
       [](RenderFolders& f) { return f.empty; },
       {},
       true},
  };
  for (const std::string& kind : kEveryOutputKind) {
    for (const Cause& cause : causes) {
      SCOPED_TRACE(kind + ", " + cause.name);
      RenderFolders folders;
      fs::create_directory(folders.root.path() / "fresh");
      ASSERT_EQ(WaitForEnd(StartWithStreams(folders.song, GALVORINE_BINARY,
                                            {"--output", "../out/" + kind, "--frames", "3"}, -1)),
                0);
      const auto before = Contents(folders.out);
      ASSERT_FALSE(before.empty());
      cause.prepare(folders);
      std::vector<std::string> args = {"--output", "../out/" + kind, "--output",
                                       "../fresh/" + kind};
      args.insert(args.end(), cause.moreArgs.begin(), cause.moreArgs.end());
      const fs::path folder = cause.folder(folders);
      int writer = -1;
      if (cause.signal)
        writer = open((folder / "breath.MTP").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      const pid_t pid = StartWithStreams(folder, GALVORINE_BINARY, args, -1);
      if (cause.signal) {
        EXPECT_TRUE(WaitUntilOpen(pid, GALVORINE_BINARY, folder / "breath.MTP"));
        kill(pid, SIGTERM);
      }
      EXPECT_EQ(WaitForEnd(pid), cause.exitCode);
      if (writer >= 0) close(writer);
      EXPECT_EQ(Contents(folders.out), before) << "an earlier render's file was changed";
      EXPECT_TRUE(fs::is_empty(folders.root.path() / "fresh")) << "a failed run left a file";
    }
  }
}

// Names in the folder, but not the frames (and their temporary files) that a
// running render adds.
std::set<std::string> NamesBesideFrames(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("f0", 0) != 0 && name.rfind(".f0", 0) != 0) names.insert(name);
  }
  return names;
}

// A second render of a file that a running render writes is refused before it
// writes anything, whatever the kind of output: every file is locked while written.
TEST(BadSongFiles, AFileThatAnotherRenderWritesIsRefused) {
  for (const std::string& kind : kEveryOutputKind) {
    SCOPED_TRACE(kind);
    RenderFolders folders;
    const std::vector<std::string> args = {"--output", "../out/" + kind, "--frames", "100000"};
    const pid_t first = StartWithStreams(folders.song, GALVORINE_BINARY, args, -1);
    // Past its first frame: the recordings in place (not the empty file that holds
    // the lock before), frame 1 written and locked.
    const std::string file = kind == "f%05d.png" ? "f00002.png"
                             : kind == "v%d.wav" ? "v4.wav"
                                                 : kind;
    // A staged recording has a hidden name; a frame being written has one too, for a
    // moment, and comes and goes all the while.
    const auto inPlace = [&] {
      for (const auto& entry : fs::directory_iterator(folders.out)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.' && name.rfind(".f0", 0) != 0) return false;
      }
      std::error_code error;
      const auto bytes = fs::file_size(folders.out / file, error);
      return !error && (bytes > 0 || kind == "last.png");
    };
    // A busy machine may take a while to start a video encoder: up to 30 s.
    bool placed = inPlace();
    for (int wait = 0; wait < 3000 && !placed; ++wait) {
      usleep(10 * 1000);
      placed = inPlace();
    }
    ASSERT_TRUE(placed);
    const auto names = NamesBesideFrames(folders.out);

    const ToolRun second =
        RunTool(folders.song, GALVORINE_BINARY, {"--output", "../out/" + kind, "--frames", "3"},
                (folders.root.path() / "stdout.txt").string(), false, 0);
    EXPECT_EQ(second.exitCode, 2);
    const std::string refused = kind == "f%05d.png" ? "f00001.png"
                                : kind == "v%d.wav" ? "v0.wav"
                                                    : kind;
    EXPECT_EQ(second.err, "galvorine: '../out/" + refused +
                              "' is being written by another render; it is left alone\n");
    EXPECT_EQ(NamesBesideFrames(folders.out), names) << "the second render made a file";
    kill(first, SIGTERM);
    EXPECT_EQ(WaitForEnd(first), 128 + SIGTERM);
  }
}

// Control bytes in an output's name are shown escaped, as the tools show a word of
// their input, however the name comes to be printed: a refused name, a file that
// cannot be made, a recording that fails.
TEST(BadSongFiles, ControlBytesInANameNeverReachTheTerminalRaw) {
  const std::string title = "\x1b]0;owned\a";
  const std::string shown = "\\x1b]0;owned\\x07";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    long fileSizeLimit = 0;
  };
  const Case cases[] = {
      {"a folder that is not there", {"--output", title + "/x.wav"}, 2},
      {"a name given twice", {"--output", title + ".wav", "--output", title + ".wav"}, 2},
      {"a link to nothing", {"--output", "link" + title + ".wav"}, 2},
      {"a full disk", {"--output", title + ".wav"}, 1, 20000},
      {"a full disk for the frames", {"--output", title + "%d.png"}, 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderFolders folders;
    fs::create_symlink(folders.root.path() / "gone/x.wav",
                       folders.song / ("link" + title + ".wav"));
    const ToolRun run =
        RunTool(folders.song, GALVORINE_BINARY, c.args,
                (folders.root.path() / "stdout.txt").string(), false, c.fileSizeLimit);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "raw escape on the terminal";
    EXPECT_EQ(run.err.find('\a'), std::string::npos) << "raw bell on the terminal";
    EXPECT_NE(run.err.find(shown), std::string::npos) << run.err;
  }
}

}  // namespace

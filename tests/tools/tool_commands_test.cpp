// The tools as a user runs them: no command writes over a file it reads, every
// message names the program that prints it, and the voices are counted one way in
// the README, the help, the messages and the options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = GALVORINE_SOURCE_DIR;
const std::string kSongTool = GALVORINE_SONG_TOOL;
const std::string kModelTool = GALVORINE_MODEL_TOOL;
const std::string kIconTool = GALVORINE_ICON_TOOL;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ToolRun {
  int exitCode = -1;  // -1 when ended by a signal
  std::string err;
};

// The tool in folder, standard input from /dev/null, standard output into out.txt
// beside the folder. A run still going after `seconds` gets SIGINT, as Ctrl+C.
ToolRun RunTool(const fs::path& folder, const std::string& tool,
                const std::vector<std::string>& args,
                const std::vector<std::string>& environment = {}, unsigned seconds = 20) {
  const std::string out = (folder.parent_path() / "out.txt").string();
  const std::string err = (folder.parent_path() / "err.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int outHandle = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errHandle = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || outHandle < 0 || errHandle < 0) _exit(126);
    dup2(in, 0);
    dup2(outHandle, 1);
    dup2(errHandle, 2);
    for (const std::string& pair : environment) putenv(const_cast<char*>(pair.c_str()));
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  for (unsigned waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
    if (waited == seconds * 1000) kill(pid, SIGINT);
    if (waited == seconds * 1000 + 5000) kill(pid, SIGKILL);
    usleep(10 * 1000);
  }
  ToolRun run;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.err = Contents(err);
  return run;
}

// Every name in the folder and what it is: a file's bytes, a link's target.
std::map<std::string, std::string> Listing(const fs::path& folder) {
  std::map<std::string, std::string> listing;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    listing[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                       : Contents(entry.path());
  }
  return listing;
}

// A folder holding the song, its text and the logo's letters.
struct Workshop {
  TempFolder root;
  fs::path folder = root.path() / "work";
  Workshop() {
    fs::create_directory(folder);
    for (const char* name : {"breath.MTP", "breath.MTI", "breath.song"})
      fs::copy_file(kSource / "songs" / name, folder / name);
    fs::copy_file(kSource / "tools/model/letters.txt", folder / "L.txt");
  }
};

// Each command that reads a file and writes one, given an output that is its input
// by the same name, a link or a second name: one line, exit 2, and the folder as it
// was, the input and everything else.
TEST(ToolCommands, NoneWritesOverItsOwnInput) {
  const auto nothing = [](const fs::path&) {};
  const struct {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string tool;
    std::vector<std::string> args;
    std::string output, input;
  } cases[] = {
      {"the model's letters", nothing, kModelTool, {"L.txt", "L.txt"}, "L.txt", "L.txt"},
      {"the song text as the VGM",
       nothing,
       kSongTool,
       {"vgm", "breath.song", "breath.song"},
       "breath.song",
       "breath.song"},
      {"the song text as the render's WAV",
       nothing,
       kSongTool,
       {"render", "breath.song", "breath.song", "--opl", "none"},
       "breath.song",
       "breath.song"},
      {"a song file as the render's WAV",
       nothing,
       kSongTool,
       {"render", "breath", "breath.MTI", "--opl", "none"},
       "breath.MTI",
       "breath.MTI"},
      {"a link to the text as a compiled file",
       [](const fs::path& f) { fs::create_symlink("breath.song", f / "new.MTI"); },
       kSongTool,
       {"compile", "breath.song", "new"},
       "new.MTI",
       "breath.song"},
      {"a song file as the dump's text",
       nothing,
       kSongTool,
       {"dump", "breath", "breath.MTP"},
       "breath.MTP",
       "breath.MTP"},
      {"a second name of a song file as the dump's text",
       [](const fs::path& f) { fs::create_hard_link(f / "breath.MTI", f / "copy.song"); },
       kSongTool,
       {"dump", "breath", "copy.song"},
       "copy.song",
       "breath.MTI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workshop shop;
    c.prepare(shop.folder);
    const auto before = Listing(shop.folder);
    const ToolRun run = RunTool(shop.folder, c.tool, c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, fs::path(c.tool).filename().string() + ": cannot write " + c.output +
                           ": it is the input " + c.input + "\n");
    EXPECT_EQ(Listing(shop.folder), before);
  }
}

// The lines on standard error, each of which must start with the program's name:
// the demo's own code, which the song tool runs, reports in the tool's name too.
TEST(ToolCommands, EveryMessageNamesItsProgram) {
  const struct {
    const char* what;
    std::string tool;
    std::vector<std::string> args;
    std::string inErr;
    std::vector<std::string> environment = {};
    unsigned seconds = 20;
  } cases[] = {
      {"a WAV file that cannot be made",
       kSongTool,
       {"render", "breath", "nowhere/x.wav", "--opl", "none"},
       "cannot write nowhere/x.wav"},
      {"song files not found",
       kSongTool,
       {"render", "missing", "x.wav", "--opl", "none"},
       "looked for 'missing.MTP'"},
      {"no sound card",
       kSongTool,
       {"play", "breath.song"},
       "no sound: ",
       {"SDL_AUDIODRIVER=no-such-driver"},
       2},
      {"a render on a board",
       kSongTool,
       {"render", "breath", "x.wav", "--opl", "retrowave:/dev/ttyACM0"},
       "a render plays on no board"},
      {"a board that is not there",
       kSongTool,
       {"play", "breath.song", "--opl", "opl2board:/dev/ttyUSB-not-there"},
       "the OPL2 Audio Board at /dev/ttyUSB-not-there: no such device",
       {},
       2},
      {"a voice out of range",
       kSongTool,
       {"render", "breath", "x.wav", "--mute", "9"},
       "--mute wants voices"},
      {"letters that cannot be read", kModelTool, {"nowhere.txt"}, "nowhere.txt: "},
      {"an icon that cannot be written", kIconTool, {"16", "nowhere/icon.png"}, ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Workshop shop;
    const ToolRun run = RunTool(shop.folder, c.tool, c.args, c.environment, c.seconds);
    EXPECT_NE(run.err.find(c.inErr), std::string::npos) << run.err;
    const std::string name = fs::path(c.tool).filename().string() + ": ";
    for (std::size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1) {
      EXPECT_EQ(run.err.compare(at, name.size(), name), 0) << run.err.substr(at);
      if (run.err.find('\n', at) == std::string::npos) break;
    }
  }
}

// The voice numbers the README gives --solo and --mute, and those its stems are
// named by, are the ones the tool takes, says in its help, and asks for when refused.
TEST(ToolCommands, TheVoicesAreNumberedOneWayEverywhere) {
  const std::string readme = Contents(kSource / "README.md");
  // "`--mute 1` (voices A to B, ..."
  const std::string lead = "`--mute 1` (voices ";
  const std::size_t at = readme.find(lead);
  ASSERT_NE(at, std::string::npos);
  const std::string said = readme.substr(at + lead.size(), 6);
  ASSERT_TRUE(std::isdigit(said[0]) && said.substr(1, 4) == " to " && std::isdigit(said[5]))
      << said;
  const int first = said[0] - '0', last = said[5] - '0';
  EXPECT_EQ(last - first, 4) << "five voices";
  const std::string stems = "`voice" + std::to_string(first) + ".wav` the bass to `voice" +
                            std::to_string(last) + ".wav` the lead";
  EXPECT_NE(readme.find(stems), std::string::npos) << "the stems are numbered otherwise";

  const std::string range = "voices " + std::to_string(first) + " to " + std::to_string(last);
  Workshop shop;
  EXPECT_NE(RunTool(shop.folder, kSongTool, {}).err.find(range), std::string::npos) << "the help";
  for (int voice = first - 1; voice <= last + 1; ++voice) {
    SCOPED_TRACE(voice);
    const bool known = voice >= first && voice <= last;
    for (const char* option : {"--solo", "--mute"}) {
      const ToolRun run = RunTool(shop.folder, kSongTool,
                                  {"render", "breath", (shop.root.path() / "v.wav").string(),
                                   "--opl", "none", "--loops", "1", option, std::to_string(voice)});
      EXPECT_EQ(run.exitCode, known ? 0 : 2) << option << "\n" << run.err;
      if (!known) {
        EXPECT_NE(run.err.find(range), std::string::npos) << run.err;
      }
    }
  }
}

}  // namespace

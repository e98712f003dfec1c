// The song tool from its command line: how many rows a render plays, the range of
// --loops it takes, and instruments taken out to SBI files and back in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

struct ToolRun {
  int exitCode = -1;
  std::string out;  // standard output and standard error
};

// The tests run in the songs/ folder, beside the song "breath".
ToolRun RunSongTool(const std::string& arguments) {
  ToolRun run;
  const std::string command = std::string(GALVORINE_SONG_TOOL) + " " + arguments + " 2>&1";
  std::FILE* tool = popen(command.c_str(), "r");
  if (tool == nullptr) return run;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, tool)) > 0;) run.out.append(chunk, n);
  const int status = pclose(tool);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

TEST(SongTool, RenderPlaysTheLoopExactlyTheTimesAskedFor) {
  TempFolder folder;
  for (int loops : {1, 3}) {
    SCOPED_TRACE(loops);
    const ToolRun run = RunSongTool("render breath " + (folder / "loop.wav") +
                                    " --opl none --loops " + std::to_string(loops) + " --rows");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::vector<int> rows;
    for (std::size_t at = 0; at < run.out.size();) {
      const std::size_t end = run.out.find('\n', at);
      rows.push_back(std::stoi(run.out.substr(at, end - at)));
      at = end == std::string::npos ? run.out.size() : end + 1;
    }
    ASSERT_EQ(rows.size(), 64u * loops);
    for (std::size_t k = 0; k < rows.size(); ++k) ASSERT_EQ(rows[k], static_cast<int>(k % 64)) << k;
  }
}

TEST(SongTool, LoopsRunFromOneToAThousandAndFadesUpToTenMinutes) {
  struct Case {
    std::string loops;
    int exitCode;
    std::string inOut;
  };
  // The largest count is taken: it gets as far as the WAV file, which cannot be created.
  const Case cases[] = {
      {"1000", 1, "cannot write no-such-folder/x.wav"},
      {"1001", 2, "--loops wants 1 to 1000, not '1001'"},
      {"0", 2, "--loops wants 1 to 1000, not '0'"},
      {"2x", 2, "--loops wants 1 to 1000, not '2x'"},
      {"1 --fade 0", 2, "--fade wants 0.1 to 600 seconds, not '0'"},
      {"1 --fade 601", 2, "--fade wants 0.1 to 600 seconds, not '601'"},
      {"1 --fade 3s", 2, "--fade wants 0.1 to 600 seconds, not '3s'"},
      {"1 --fade nan", 2, "--fade wants 0.1 to 600 seconds, not 'nan'"},
      {"1 --fade 600", 1, "cannot write no-such-folder/x.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loops);
    const ToolRun run =
        RunSongTool("render breath no-such-folder/x.wav --opl none --loops " + c.loops);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
  }
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every voice out and back in leaves the song text as it was, byte for byte; the
// bell's instrument put into the lead changes it, the lead's own brings the song
// back; a file that is no SBI instrument, a voice out of
// range and an SBI file that is the song itself are refused in one line each, the
// song untouched.
TEST(SongTool, InstrumentsGoOutToSbiFilesAndComeBackUnchanged) {
  TempFolder folder;
  const std::string song = folder / "breath.song";
  std::filesystem::copy_file("breath.song", song);
  const std::string original = Contents(song);
  for (int voice = 0; voice < 5; ++voice) {
    SCOPED_TRACE(voice);
    const std::string sbi = folder / ("voice" + std::to_string(voice) + ".sbi");
    std::string arguments = song;
    arguments += ' ';
    arguments += std::to_string(voice);
    arguments += ' ';
    arguments += sbi;
    ASSERT_EQ(RunSongTool("instrument export " + arguments).exitCode, 0);
    EXPECT_EQ(std::filesystem::file_size(sbi), 52u);
    const ToolRun back = RunSongTool("instrument import " + arguments);
    ASSERT_EQ(back.exitCode, 0) << back.out;
    EXPECT_TRUE(Contents(song) == original);
  }
  ASSERT_EQ(RunSongTool("instrument import " + song + " 4 " + (folder / "voice3.sbi")).exitCode, 0);
  EXPECT_FALSE(Contents(song) == original);
  // The lead's own instrument back: the same song, though its label is now the
  // file's 31 bytes of it and its lines are written anew.
  ASSERT_EQ(RunSongTool("instrument import " + song + " 4 " + (folder / "voice4.sbi")).exitCode, 0);
  ASSERT_EQ(RunSongTool("compile " + song + " " + (folder / "again")).exitCode, 0);
  EXPECT_TRUE(Contents(folder / "again.MTI") == Contents("breath.MTI"));
  EXPECT_TRUE(Contents(folder / "again.MTP") == Contents("breath.MTP"));
  const std::string restored = Contents(song);

  std::ofstream(folder / "notes.sbi") << "not an instrument\n";
  struct Case {
    std::string arguments;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {"import " + song + " 2 " + (folder / "notes.sbi"), 1,
       "galvorine-song: " + (folder / "notes.sbi") +
           ": not an SBI instrument (it does not begin with \"SBI\" 1Ah)\n"},
      {"import " + song + " 5 " + (folder / "voice0.sbi"), 2,
       "galvorine-song: VOICE is 0 to 4, not '5'\n"},
      {"export " + song + " 1 " + song, 2,
       "galvorine-song: cannot write " + song + ": it is the input " + song + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = RunSongTool("instrument " + c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.message);
    EXPECT_TRUE(Contents(song) == restored);
  }
}

}  // namespace

// The song tool from its command line: how many rows a render plays, and the range
// of --loops it takes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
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

TEST(SongTool, LoopsRunFromOneToAThousand) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loops);
    const ToolRun run =
        RunSongTool("render breath no-such-folder/x.wav --opl none --loops " + c.loops);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_NE(run.out.find(c.inOut), std::string::npos) << run.out;
  }
}

}  // namespace

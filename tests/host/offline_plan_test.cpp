// Outputs of an offline render: sorted by their names and checked before the demo starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "hosts/offline.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(FramePattern, NumbersFrames) {
  struct Case {
    std::string pattern;
    long frame;
    std::string expected;
  };
  const Case cases[] = {
      {"frames/%05d.png", 1, "frames/00001.png"},
      {"frames/%05d.png", 123456, "frames/123456.png"},
      {"%d.png", 42, "42.png"},
      {"shot-%3d.png", 7, "shot-  7.png"},
      {"100%%/f%04d.png", 12, "100%/f0012.png"},
  };
  for (const Case& c : cases) {
    std::optional<FramePattern> pattern = ParseFramePattern(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->NameOf(c.frame), c.expected);
  }
}

TEST(FramePattern, RefusesAnythingButOneNumber) {
  for (const char* name : {"frame.png", "%s.png", "%05d-%05d.png", "%x.png", "%-5d.png", "%5",
                           "%100d.png", "50%%.png"}) {
    EXPECT_FALSE(ParseFramePattern(name)) << name;
  }
}

TEST(OutputPlan, SortsOutputsByName) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "frames");
  std::vector<OutputPlan> plans;
  std::string error;
  ASSERT_TRUE(PlanOutputs(
      {folder / "frames/%05d.png", folder / "sound.WAV", folder / "chip.vgm", folder / "poster.png",
       folder / "voice%d.wav", folder / "a.mp4", folder / "b.MKV", folder / "c.webm"},
      plans, error))
      << error;
  ASSERT_EQ(plans.size(), 8u);
  EXPECT_EQ(plans[0].kind, OutputKind::kFrames);
  EXPECT_EQ(plans[0].pattern.NameOf(3), folder / "frames/00003.png");
  EXPECT_EQ(plans[1].kind, OutputKind::kWav);
  EXPECT_EQ(plans[2].kind, OutputKind::kVgm);
  EXPECT_EQ(plans[2].path, folder / "chip.vgm");
  EXPECT_EQ(plans[3].kind, OutputKind::kLastFrame);
  EXPECT_EQ(plans[4].kind, OutputKind::kVoices);
  EXPECT_EQ(plans[4].pattern.NameOf(0), folder / "voice0.wav");
  for (int k = 5; k < 8; ++k) EXPECT_EQ(plans[k].kind, OutputKind::kVideo);
}

TEST(OutputPlan, RefusesWhatCannotBeWritten) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "taken.wav");
  std::filesystem::create_directory(folder.path() / "taken3.wav");  // voice 3's place
  std::ofstream(folder / "plain") << "x";
  mkfifo((folder / "pipe.vgm").c_str(), 0600);
  struct Case {
    std::string name;
    std::string expected;  // a part of the message
  };
  const Case cases[] = {
      {folder / "nowhere/%05d.png", "does not exist"},
      {folder / "nowhere/sound.wav", "does not exist"},
      {folder / "plain/sound.wav", "is not a folder"},
      {folder / "taken.wav", "is not a regular file"},
      {folder / "pipe.vgm", "is not a regular file"},
      {folder / "%05d.bmp", "PNG frames"},
      {folder / "%d.mp4", "voices' WAVs"},
      {folder / "v%d/x.wav", "the voice number belongs in the file's name"},
      {folder / "plain/v%d.wav", "is not a folder"},
      {folder / "taken%d.wav", "is not a regular file"},
      {folder / "f%d/x.png", "belongs in the file's name"},
      {folder / "movie.avi", "unknown kind of output"},
      // A '%' that is not one frame number would make a literal last-frame name.
      {folder / "f%d%d.png", "one number, as %d or %05d"},
      {folder / "f%s.png", "one number, as %d or %05d"},
      {folder / "f%.png", "one number, as %d or %05d"},
      {folder / "f%-5d.png", "one number, as %d or %05d"},
  };
  for (const Case& c : cases) {
    std::vector<OutputPlan> plans;
    std::string error;
    EXPECT_FALSE(PlanOutputs({c.name}, plans, error)) << c.name;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.name), std::string::npos) << "names the output: " << error;
  }
}

// One file named twice, through any spelling, would be written by two outputs at once.
TEST(OutputPlan, RefusesOneFileNamedTwice) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "out");
  std::ofstream(folder / "out/real.wav") << "x";
  std::filesystem::create_symlink("real.wav", folder.path() / "out/link.wav");
  struct Case {
    std::string first, second;
    std::string expected;
  };
  const Case cases[] = {
      {folder / "out/a.wav", folder / "out/a.wav", "' is given twice"},
      {folder / "out/a.wav", folder / "out/./a.wav",
       "names the same file as '" + folder / "out/a.wav"},
      {folder / "out/a.wav", folder / "out/../out/a.wav", "names the same file as"},
      {folder / "out/real.wav", folder / "out/link.wav", "names the same file as"},
      {folder / "out/%05d.png", folder / "out//%05d.png", "names the same file as"},
  };
  for (const Case& c : cases) {
    std::vector<OutputPlan> plans;
    std::string error;
    EXPECT_FALSE(PlanOutputs({c.first, c.second}, plans, error)) << c.second;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_EQ(error.rfind("--output '" + c.second + "'", 0), 0u) << error;
  }
  std::vector<OutputPlan> plans;
  std::string error;
  EXPECT_TRUE(PlanOutputs({folder / "out/%05d.png", folder / "out/%5d.png"}, plans, error))
      << error;
}

}  // namespace

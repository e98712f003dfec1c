// Outputs of an offline render: sorted by their names and checked before the demo starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "hosts/offline.h"
#include "recorders/output_claims.h"
#include "tests/support/temp_folder.h"

namespace {

// The frame count for the rows that do not set their own. Rows below sit on its edge: a pattern of
// frames 1 to 2232 gives f02232.png but not f02233.png, so changing it means changing them.
constexpr long kLastFrame = 2232;

// The width is a minimum, as in printf: 123456 outgrows %05d and stays whole, 7 under %3d is
// padded with spaces, and "%%" comes out as one '%'.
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
    // An assertion rather than an expectation, since reading through an empty optional on the next
    // line would be undefined.
    ASSERT_TRUE(pattern) << c.pattern;
    EXPECT_EQ(pattern->NameOf(c.frame), c.expected);
  }
}

// A name is a pattern's only when the pattern gives exactly that name for its number.
TEST(FramePattern, FindsTheNumberOfExactlyTheNamesItGives) {
  struct Case {
    std::string pattern, name;
    // Empty when the pattern could not have given the name.
    std::optional<long> number;
  };
  // Reading digits is not enough; the number has to print back to the same name. f0001.png holds
  // 1, but %05d prints 1 as 00001, so it is refused, as is f000001.png. Twenty nines do not fit a
  // 64-bit long and count as no number. Letter case matters too: v1.WAV is not a name of v%d.wav.
  const Case cases[] = {
      {"f%05d.png", "f00001.png", 1}, {"f%05d.png", "f123456.png", 123456},
      {"f%05d.png", "f0001.png", {}}, {"f%05d.png", "f000001.png", {}},
      {"f%d.png", "f01.png", {}},     {"f%d.png", "f0.png", 0},
      {"f%d.png", "f.png", {}},       {"f%3d.png", "f  7.png", 7},
      {"f%3d.png", "f 7.png", {}},    {"f%3d.png", "f007.png", {}},
      {"v%d.wav", "v1.WAV", {}},      {"v%d.wav", "w1.wav", {}},
      {"f%d.png", "f1x.png", {}},     {"f%d.png", "f99999999999999999999.png", {}},
  };
  for (const Case& c : cases) {
    const std::optional<FramePattern> pattern = ParseFramePattern(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern;
    // Two optionals are compared, so number 0 (f0.png) and no number at all stay distinct.
    EXPECT_EQ(pattern->NumberOf(c.name), c.number) << c.pattern << " " << c.name;
  }
}

// Refused in turn: no number, another conversion, two numbers, hexadecimal, a '-' flag, a
// conversion cut short, a three-digit width, and a "%%" that is just a literal percent sign.
TEST(FramePattern, RefusesAnythingButOneNumber) {
  for (const char* name : {"frame.png", "%s.png", "%05d-%05d.png", "%x.png", "%-5d.png", "%5",
                           "%100d.png", "50%%.png"}) {
    EXPECT_FALSE(ParseFramePattern(name)) << name;
  }
}

// The extension decides the kind, in either letter case (sound.WAV, b.MKV), and a number in the
// name turns .png from the last frame into frames and .wav from one sound file into the voices'
// files. Plans come back in the order of the names, which the indexes below rely on.
TEST(OutputPlan, SortsOutputsByName) {
  TempFolder folder;
  // Made before planning, because an output in a folder that does not exist is refused.
  std::filesystem::create_directory(folder.path() / "frames");
  std::vector<OutputPlan> plans;
  std::string error;
  ASSERT_TRUE(PlanOutputs(
      {folder / "frames/%05d.png", folder / "sound.WAV", folder / "chip.vgm", folder / "poster.png",
       folder / "voice%d.wav", folder / "a.mp4", folder / "b.MKV", folder / "c.webm"},
      kLastFrame, plans, error))
      << error;
  // Ends the test on a wrong count, as the indexes below would run past the end.
  ASSERT_EQ(plans.size(), 8u);
  EXPECT_EQ(plans[0].kind, OutputKind::kFrames);
  // The pattern keeps its folder, so NameOf gives a full path.
  EXPECT_EQ(plans[0].pattern.NameOf(3), folder / "frames/00003.png");
  EXPECT_EQ(plans[1].kind, OutputKind::kWav);
  EXPECT_EQ(plans[2].kind, OutputKind::kVgm);
  EXPECT_EQ(plans[2].path, folder / "chip.vgm");
  EXPECT_EQ(plans[3].kind, OutputKind::kLastFrame);
  EXPECT_EQ(plans[4].kind, OutputKind::kVoices);
  EXPECT_EQ(plans[4].pattern.NameOf(0), folder / "voice0.wav");
  for (int k = 5; k < 8; ++k) EXPECT_EQ(plans[k].kind, OutputKind::kVideo);
}

// Each name is planned alone, so a refusal comes from that name and not from a clash with another
// output.
TEST(OutputPlan, RefusesWhatCannotBeWritten) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "taken.wav");
  std::filesystem::create_directory(folder.path() / "taken3.wav");  // voice 3's place
  std::ofstream(folder / "plain") << "x";
  // A FIFO exists without being a regular file, and opening one for writing can block until a
  // reader comes.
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
    EXPECT_FALSE(PlanOutputs({c.name}, kLastFrame, plans, error)) << c.name;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    // With several outputs on one command line, the message has to say which of them it means.
    EXPECT_NE(error.find(c.name), std::string::npos) << "names the output: " << error;
  }
}

// One file named twice, through any spelling, would be written by two outputs at once.
TEST(OutputPlan, RefusesOneFileNamedTwice) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "out");
  std::ofstream(folder / "out/real.wav") << "x";
  // The target is relative to the link's own folder, so it leads to out/real.wav.
  std::filesystem::create_symlink("real.wav", folder.path() / "out/link.wav");
  struct Case {
    std::string first, second;
    std::string expected;
  };
  // The same spelling twice has its own message; another spelling is told which earlier name it
  // matches. a.wav is not created here, so the match has to work for files that do not exist yet,
  // by resolving ".", ".." and doubled slashes in the path.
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
    EXPECT_FALSE(PlanOutputs({c.first, c.second}, kLastFrame, plans, error)) << c.second;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // rfind from position 0 tests how the message starts: with the later of the two outputs.
    EXPECT_EQ(error.rfind("--output '" + c.second + "'", 0), 0u) << error;
  }
  // Patterns that differ in padding may go together while no frame fills the width: 1 gives 00001
  // in one and four spaces and a 1 in the other, and 2232 still has four digits.
  std::vector<OutputPlan> plans;
  std::string error;
  EXPECT_TRUE(
      PlanOutputs({folder / "out/%05d.png", folder / "out/%5d.png"}, kLastFrame, plans, error))
      << error;
}

// Outputs compared as the files they name: each voice of a stem pattern, each frame
// from 1 to the last of a frame pattern, against a plain name and against another
// pattern; only the frames rendered count.
TEST(OutputPlan, RefusesNamesThatAPatternGivesToo) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "out");
  std::filesystem::create_symlink("out", folder.path() / "link");
  struct Case {
    std::vector<std::string> names;
    long lastFrame;
    std::string shared;  // the name both give; "" when they may go together
  };
  const std::string out = folder / "out/";
  // Voices run from 0 to 4, so v4.wav clashes and v5.wav does not. f1%d first gives f11.png, at
  // frame 1, which f%d reaches at frame 11: a last frame of 10 passes and 11 fails. Zero and space
  // padding meet at 10000, the first number with five digits. Where several names are shared, as
  // with v%d and v%1d, the lowest number is reported.
  const Case cases[] = {
      {{out + "v%d.wav", out + "v1.wav"}, kLastFrame, "v1.wav"},
      {{out + "v4.wav", out + "v%d.wav"}, kLastFrame, "v4.wav"},
      {{out + "v%d.wav", out + "v5.wav"}, kLastFrame, ""},
      {{out + "v%d.wav", out + "v%1d.wav"}, kLastFrame, "v0.wav"},
      {{out + "v%d.wav", out + "v%02d.wav"}, kLastFrame, ""},
      {{out + "f%05d.png", out + "f00001.png"}, kLastFrame, "f00001.png"},
      {{out + "f%05d.png", out + "f02232.png"}, kLastFrame, "f02232.png"},
      {{out + "f%05d.png", out + "f02233.png"}, kLastFrame, ""},
      {{out + "f%05d.png", out + "f00000.png"}, kLastFrame, ""},
      {{out + "f%05d.png", folder / "link/f00007.png"}, kLastFrame, "f00007.png"},
      {{out + "f%d.png", out + "f1%d.png"}, 10, ""},
      {{out + "f%d.png", out + "f1%d.png"}, 11, "f11.png"},
      {{out + "f%05d.png", out + "f%5d.png"}, 10000, "f10000.png"},
      {{out + "f%05d.png", out + "f%d.png"}, 9999, ""},
      {{out + "f%d.png", out + "f%d.PNG"}, kLastFrame, ""},
  };
  for (const Case& c : cases) {
    std::vector<OutputPlan> plans;
    std::string error;
    const bool planned = PlanOutputs(c.names, c.lastFrame, plans, error);
    EXPECT_EQ(planned, c.shared.empty()) << c.names[0] << " " << c.names[1] << ": " << error;
    if (c.shared.empty()) continue;
    // The later output comes first in the message, and the shared name is given without its
    // folder.
    EXPECT_EQ(error, "--output '" + c.names[1] + "' and '" + c.names[0] + "' can both name '" +
                         c.shared + "'");
  }
}

// The longest name each output gives, checked before anything is written: a frame
// pattern by its last frame's name, a stem pattern by its last voice's.
TEST(OutputPlan, RefusesNamesLongerThanTheFileSystemTakes) {
  TempFolder folder;
  const std::string out = folder.path().string() + "/";
  const std::string nearly(240, 'a');  // the pattern fits; what it gives may not
  struct Case {
    std::string name;
    long lastFrame;
    bool fits;
  };
  // A file name may have 255 bytes. %d with 99999999999 has 11 digits, 240 + 11 + 4 = 255, and one
  // digit more is too long; these numbers need a 64-bit long. The rows of slashes test the length
  // of the whole path instead: x.wav is short, but 4100 slashes alone pass Linux's limit of 4096,
  // while 4000 leave some ninety bytes for the temporary folder's path.
  const Case cases[] = {
      {out + nearly + "%010d.png", 1, true},    // 240 + 10 + 4 = 254
      {out + nearly + "%011d.png", 1, true},    // 255
      {out + nearly + "%012d.png", 1, false},   // 256
      {out + nearly + "x%011d.png", 1, false},  // 256
      {out + nearly + "%d.png", 99999999999, true},
      {out + nearly + "%d.png", 999999999999, false},
      {out + nearly + "%012d.wav", 1, false},  // each voice's name
      {out + std::string(252, 'b') + ".wav", 1, false},
      {out + std::string(251, 'b') + ".wav", 1, true},
      {out + std::string(4000, '/') + "x.wav", 1, true},
      {out + std::string(4100, '/') + "x.wav", 1, false},
  };
  for (const Case& c : cases) {
    std::vector<OutputPlan> plans;
    std::string error;
    EXPECT_EQ(PlanOutputs({c.name}, c.lastFrame, plans, error), c.fits)
        << c.name.size() << " " << c.lastFrame << ": " << error;
    if (!c.fits) {
      EXPECT_NE(error.find("bytes long, more than"), std::string::npos) << error;
    }
  }
}

}  // namespace

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The unnamed stream closes at the end of the statement, so the text is in the file before the
// next call reads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory is listed in no particular order; sorting lets two listings be compared.
  std::sort(names.begin(), names.end());
  return names;
}

// A staged recording is written beside its place and takes it at the first frame:
// through a link (the link stays a link), keeping the permissions of the file it
// replaces. Released before that, it leaves the folder as it was.
TEST(ClaimedOutputs, AStagedFileTakesItsPlaceOnlyWhenPutThere) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "real");
  WriteText(folder / "old.wav", "old");
  // Mode 0640, unlike what a new file commonly gets, so permissions that were not carried over
  // would show.
  std::filesystem::permissions(folder / "old.wav", std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::owner_write |
                                                       std::filesystem::perms::group_read);
  // The link dangles at first: real/new.wav comes into being when the staged file is put in place.
  std::filesystem::create_symlink("real/new.wav", folder.path() / "link.wav");
  const std::vector<std::string> before = NamesIn(folder.path());
  // The released pass has to come first. It leaves old.wav and real/ untouched, which the second
  // pass starts from; the other way round, old.wav would no longer read "old".
  for (const bool put : {false, true}) {
    SCOPED_TRACE(put ? "put in place" : "released before the first frame");
    std::string error;
    for (const char* name : {"old.wav", "link.wav"}) {
      ASSERT_TRUE(ClaimOutput(folder / name, Claim::kStaged, error)) << error;
      const std::string place = WritingPlace(folder / name);
      EXPECT_NE(place, folder / name);
      WriteText(place, std::string("new ") + name);
    }
    // Checked in both passes: writing to the staged place must not show through the output's own
    // name.
    EXPECT_EQ(ReadText(folder / "old.wav"), "old") << "changed before the first frame";
    if (put) {
      ASSERT_TRUE(PutClaimedOutputsInPlace(error)) << error;
    }
    // Called after putting in place as well, where it must leave the new files alone.
    ReleaseClaimedOutputs();
    // The same names as before means that no staged file is left beside the outputs.
    EXPECT_EQ(NamesIn(folder.path()), before);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "link.wav"));
    if (put) {
      EXPECT_EQ(ReadText(folder / "old.wav"), "new old.wav");
      EXPECT_EQ(ReadText(folder / "real/new.wav"), "new link.wav");
      // Masking with perms::all keeps the nine read, write and execute bits and drops the set-ID
      // and sticky bits.
      EXPECT_EQ(std::filesystem::status(folder.path() / "old.wav").permissions() &
                    std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                    std::filesystem::perms::group_read);
    } else {
      EXPECT_EQ(ReadText(folder / "old.wav"), "old");
      EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "real")) << "a file was made";
    }
  }
}

}  // namespace

// The window's memory: where its file lies, what its text says and what is refused,
// how it is replaced (whole, never in place), and how the command line wins over it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hosts/live/window_memory_internal.h"
#include "tests/support/as_nobody.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary so the comparison is byte for byte. A file that cannot be opened gives "", the
// same as an empty one; compared with WindowMemoryText, either shows up as a mismatch.
std::string Contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void Put(const fs::path& path, const std::string& text) {
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file, so a caller can read it back at once. An existing file is cut to nothing first.
  std::ofstream(path, std::ios::binary) << text;
}

// Every name in the folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator leaves out "." and ".." but does yield other dot names, so a hidden temporary
  // file left behind would also show up in a comparison.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, and the callers compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The sample used throughout. Its values are repeated as literals elsewhere ("volume=30",
// "width=700", -40 and 1100 in the command line test), so a change here has to be made there too.
// The negative x makes the sign part of each round trip.
RememberedWindow AWindow() {
  RememberedWindow window;
  window.fullScreen = false;
  window.display = 1;
  window.x = -40;
  window.y = 1100;
  window.width = 700;
  window.height = 500;
  window.volume = 30;
  window.wholePixels = true;
  return window;
}

TEST(WindowMemory, ItsFileFollowsTheXdgRules) {
  // nullptr stands for a variable that is not set, "" for one set to nothing; both must lead to
  // the same path.
  struct Case {
    const char* configHome;
    const char* home;
    std::string path;
  };
  // An absolute config home wins, even with no home at all, and its trailing slash is not doubled.
  // Otherwise the path goes under .config in the home, and with no usable home either it is empty.
  const Case cases[] = {
      {"/c", "/h", "/c/galvorine/window.conf"},
      {"/c/", "/h", "/c/galvorine/window.conf"},
      {nullptr, "/h", "/h/.config/galvorine/window.conf"},
      {"", "/h", "/h/.config/galvorine/window.conf"},
      {"relative/config", "/h", "/h/.config/galvorine/window.conf"},  // a relative one is none
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
      {"/c", nullptr, "/c/galvorine/window.conf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.configHome ? c.configHome : "(unset)") + " " +
                 (c.home ? c.home : "(unset)"));
    EXPECT_EQ(WindowMemoryPath(c.configHome, c.home), c.path);
  }
}

TEST(WindowMemory, ItsTextReadsBackAsTheWindowItWasWrittenFrom) {
  RememberedWindow fullScreen;  // the defaults: full screen, no place of its own
  // Values on the edge of the accepted ranges: x and y at the two ends of -32768 to 32767, width
  // at its upper limit of 16384, volume at 0 and display at 63. An off-by-one in the parser's
  // bounds would refuse this window.
  RememberedWindow extremes = AWindow();
  extremes.x = -32768;
  extremes.y = 32767;
  extremes.width = 16384;
  extremes.height = 200;
  extremes.volume = 0;
  extremes.display = 63;
  for (const RememberedWindow& window : {AWindow(), fullScreen, extremes}) {
    const std::string text = WindowMemoryText(window);
    SCOPED_TRACE(text);
    std::string error;
    const std::optional<RememberedWindow> read = ParseWindowMemory(text, error);
    // Stops the test here on failure, since the next line dereferences the optional.
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(*read, window);
  }
  // Written small, by hand or by another editor: comments, blank lines, spaces, CR LF.
  std::string error;
  // Also covers spaces round "=", indented lines and a last line with no line end. The result must
  // equal the sample exactly, so a stray CR or space kept in a value would show.
  const std::optional<RememberedWindow> edited = ParseWindowMemory(
      "version = 1\r\n\r\n# by hand\r\nfull_screen = no\r\ndisplay=1\r\nx=-40\r\ny=1100\r\n"
      "  width=700\r\nheight=500\r\nvolume=30\r\nwhole_pixels=yes",
      error);
  ASSERT_TRUE(edited.has_value()) << error;
  EXPECT_EQ(*edited, AWindow());
}

// A text that is not whole, not of this program's making or of another version is
// refused as a whole, with what is wrong and where.
TEST(WindowMemory, ABrokenTextIsRefusedWithWhatIsWrongAndWhere) {
  const std::string good = WindowMemoryText(AWindow());
  // The good text with one of its lines in another form ("" drops it).
  const auto with = [&](const std::string& line, const std::string& instead) {
    std::string text = good;
    const std::size_t at = text.find(line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    // Without this check a line that is not found would make replace throw, instead of failing
    // with the line's name.
    if (at != std::string::npos) text.replace(at, line.size() + 1, instead);
    return text;
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "it has no version line"},
      {"\x7f"
       "ELF\x02\x01\x01",
       "line 1: '\x7f"
       "ELF\x02\x01\x01' is not a setting (KEY=VALUE)"},
      {with("version=1", "version=2\n"),
       "line 3: it is of version '2'; this program reads version 1"},
      {with("version=1", ""), "it has no version line"},
      {with("volume=30", "volume=150\n"),
       "line 10: volume takes a whole number from 0 to 100, not '150'"},
      {with("volume=30", "volume=\n"),
       "line 10: volume takes a whole number from 0 to 100, not ''"},
      {with("width=700", "width=319\n"),
       "line 8: width takes a whole number from 320 to 16384, not '319'"},
      {with("x=-40", "x=12abc\n"),
       "line 6: x takes a whole number from -32768 to 32767, not '12abc'"},
      {with("y=1100", "y=99999999999\n"),
       "line 7: y takes a whole number from -32768 to 32767, not '99999999999'"},
      {with("display=1", "display=64\n"),
       "line 5: display takes a whole number from 0 to 63, not '64'"},
      {with("full_screen=no", "full_screen=maybe\n"),
       "line 4: full_screen takes yes or no, not 'maybe'"},
      {with("whole_pixels=yes", "whole_pixels=1\n"),
       "line 11: whole_pixels takes yes or no, not '1'"},
      {with("height=500", ""), "it has no height line"},
      {with("height=500", "height=500\nheight=600\n"), "line 10: height is set twice"},
      {with("volume=30", "volume=30\ncolour=red\n"), "line 11: there is no setting colour"},
      {with("volume=30", "=30\n"), "line 10: '=30' is not a setting (KEY=VALUE)"},
      {with("volume=30", "volume 30\n"), "line 10: 'volume 30' is not a setting (KEY=VALUE)"},
      // Cut short, as no file of this program's making ever is.
      {good.substr(0, good.find("width")), "it has no width line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    const std::optional<RememberedWindow> read = ParseWindowMemory(c.text, error);
    EXPECT_FALSE(read.has_value());
    EXPECT_EQ(error, c.error);
  }
}

// Missing is the first start and says nothing; anything else that cannot be taken
// says why.
TEST(WindowMemory, ReadingTellsAMissingFileFromOneThatCannotBeTaken) {
  TempFolder folder;
  const fs::path path = folder.path() / "window.conf";
  // Starts with text in it to prove that reading a missing file clears the error rather than
  // leaving an old message standing.
  std::string error = "left over";
  EXPECT_FALSE(ReadWindowMemory(path, error).has_value());
  EXPECT_EQ(error, "") << "a missing file is no failure";
  // A missing parent folder counts as a missing file too, as on a first start where nothing has
  // been made yet.
  EXPECT_FALSE(ReadWindowMemory(folder / "no-such-folder/window.conf", error).has_value());
  EXPECT_EQ(error, "");

  Put(path, WindowMemoryText(AWindow()));
  const std::optional<RememberedWindow> read = ReadWindowMemory(path, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(*read, AWindow());

  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    std::string error;
  };
  // The 4096 added '#' push the text over the limit however long it is by itself. They form a
  // comment line, which the parser accepts, so size is the only ground for refusal.
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "it is not a file"},
      {"too large",
       [](const fs::path& p) { Put(p, WindowMemoryText(AWindow()) + std::string(4096, '#')); },
       "it is larger than 4096 bytes"},
      {"broken",
       [](const fs::path& p) {
         std::string text = WindowMemoryText(AWindow());
         // 9 is the length of "volume=30"; the line end after it stays, so the later lines keep
         // their numbers.
         Put(p, text.replace(text.find("volume=30"), 9, "volume=loud"));
       },
       "line 10: volume takes a whole number from 0 to 100, not 'loud'"},
      {"under a file", [](const fs::path& p) { Put(p.parent_path(), ""); }, "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder place;
    const fs::path where = place.path() / "galvorine" / "window.conf";
    // The "under a file" case writes a plain file under the parent's own name, so no folder may
    // stand there. Looking up window.conf beneath a file then fails as "Not a directory", which is
    // not the same as missing.
    if (std::string(c.name) != "under a file") fs::create_directory(where.parent_path());
    c.make(where);
    EXPECT_FALSE(ReadWindowMemory(where, error).has_value());
    EXPECT_EQ(error, c.error);
  }
}

// The file is replaced by renaming a whole new one over it, never written in place:
// another name of the old file (a hard link) keeps the old text. The folders it lacks
// are made, and nothing else is left beside it.
TEST(WindowMemory, WritingReplacesTheFileWholeNeverInPlace) {
  TempFolder folder;
  // Neither "config" nor "galvorine" exists yet, so the first write has to make both levels.
  const fs::path path = folder.path() / "config" / "galvorine" / "window.conf";
  std::string error;
  RememberedWindow before = AWindow();
  ASSERT_TRUE(WriteWindowMemory(path, before, error)) << error;
  EXPECT_EQ(Contents(path), WindowMemoryText(before));
  // The link lies outside the file's own folder, so the listing at the end of the test still
  // expects a single name there.
  fs::create_hard_link(path, folder.path() / "old");

  RememberedWindow after = before;
  after.fullScreen = true;
  after.volume = 90;
  ASSERT_TRUE(WriteWindowMemory(path, after, error)) << error;
  EXPECT_EQ(Contents(path), WindowMemoryText(after));
  EXPECT_EQ(Contents(folder.path() / "old"), WindowMemoryText(before))
      << "the old file was written over in place";
  EXPECT_EQ(Names(path.parent_path()), std::vector<std::string>{"window.conf"});
}

// A write that fails (a full disk, a read-only folder, a folder in the file's place)
// says why and leaves the last file as it was, and nothing beside it.
TEST(WindowMemory, AFailedWriteLeavesTheLastFileAsItWas) {
  struct Case {
    const char* name;
    std::string error;
  };
  const Case cases[] = {{"full", "File too large"},
                        {"read-only", "Permission denied"},
                        {"a folder in its place", "Is a directory"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // The child may run as another user, who must be able to pass through this folder for the
    // refusal to come from the one beneath it.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    const fs::path path = folder.path() / "galvorine" / "window.conf";
    std::string error;
    const std::string name = c.name;
    const RememberedWindow before = AWindow();
    if (name == "a folder in its place") {
      // Makes window.conf itself an empty folder, which a file cannot be renamed over.
      fs::create_directories(path);
    } else {
      ASSERT_TRUE(WriteWindowMemory(path, before, error)) << error;
    }
    // Write permission is taken away only now, because the first write above needed it to create
    // the file.
    if (name == "read-only") {
      fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec |
                                              fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    }
    RememberedWindow after = before;
    after.volume = 0;
    // In a child of its own: the disk's limit, or the user without root's powers.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // A file size limit or a dropped user identity would stay with the whole test process, so the
    // child takes them on and ends. It sends its error text back through the pipe and its outcome
    // as the exit status.
    const pid_t child = fork();
    if (child == 0) {
      close(pipeEnds[0]);
      if (name == "full") {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        // The limit counts for regular files, not for pipes, so the message below still gets
        // through.
        const rlimit limit = {40, 40};  // the comment lines alone are longer
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      // Root is not held back by permission bits, so the write would succeed. Status 3 tells a
      // failed change of user apart from a write that went through.
      if (name == "read-only" && geteuid() == 0 && !BecomeNobody()) _exit(3);
      std::string said;
      const bool written = WriteWindowMemory(path, after, said);
      if (write(pipeEnds[1], said.data(), said.size()) < 0) _exit(4);
      // Turned round on purpose: 0 means the write failed as wanted, 1 that it succeeded. _exit
      // skips exit handlers and the destructors of the copied test state, so the child does not
      // clean up what the parent still checks.
      _exit(written ? 1 : 0);
    }
    // While the parent holds this end open, the read loop below would never see the end of the
    // data.
    close(pipeEnds[1]);
    std::string said;
    char chunk[256];
    // Reads until the child's end closes, and only then waits for it, so a child blocked on a full
    // pipe could not hang the test.
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) said.append(chunk, n);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
    EXPECT_EQ(said, c.error);
    // Gives the owner write permission back, without which the entries of the read-only folder
    // could not be removed afterwards.
    fs::permissions(path.parent_path(), fs::perms::owner_all);
    if (name == "a folder in its place") {
      EXPECT_TRUE(fs::is_directory(path));
      EXPECT_TRUE(fs::is_empty(path));
    } else {
      EXPECT_EQ(Contents(path), WindowMemoryText(before)) << "the last file was damaged";
    }
    EXPECT_EQ(Names(path.parent_path()), std::vector<std::string>{"window.conf"})
        << "something was left beside it";
  }
}

TEST(WindowMemory, ForgettingRemovesTheFileAndNoneIsNoFailure) {
  TempFolder folder;
  const fs::path path = folder.path() / "window.conf";
  std::string error;
  ASSERT_TRUE(WriteWindowMemory(path, AWindow(), error)) << error;
  EXPECT_TRUE(ForgetWindowMemory(path, error)) << error;
  EXPECT_FALSE(fs::exists(path));
  // The file is already gone here, and forgetting it once more must still report success.
  EXPECT_TRUE(ForgetWindowMemory(path, error)) << error;
}

// What the window remembers is taken wherever the command line says nothing of it.
TEST(WindowMemory, TheCommandLineWinsOverWhatIsKept) {
  RememberedWindow inWindow = AWindow();  // a window, display 1, whole pixels, volume 30
  RememberedWindow fullScreen = AWindow();
  fullScreen.fullScreen = true;
  fullScreen.wholePixels = false;
  // What the options must hold after both sources are merged. The position is not listed because
  // it is the same in each case.
  struct Expected {
    bool window;
    int display;
    int scale, width, height;
    int volume;
    bool wholePixels;
  };
  struct Case {
    RememberedWindow kept;
    std::vector<std::string> args;
    Expected expected;
  };
  // Each option displaces only what it speaks of: "--window-size 400x300" changes the size but
  // keeps volume 30 and display 1. "--scale 2" implies a window and sets aside the kept 700x500,
  // leaving 0x0. "--display 0" must count as given although its value is zero, or the kept 1 would
  // come back.
  const Case cases[] = {
      {inWindow, {}, {true, 1, 0, 700, 500, 30, true}},
      {fullScreen, {}, {false, 1, 0, 700, 500, 30, false}},
      {fullScreen, {"--window"}, {true, 1, 0, 700, 500, 30, false}},
      {fullScreen, {"--scale", "2"}, {true, 1, 2, 0, 0, 30, false}},
      {inWindow, {"--window-size", "400x300"}, {true, 1, 0, 400, 300, 30, true}},
      {inWindow, {"--volume", "100"}, {true, 1, 0, 700, 500, 100, true}},
      {inWindow, {"--display", "0"}, {true, 0, 0, 700, 500, 30, true}},
      {inWindow, {"--display", "1"}, {true, 1, 0, 700, 500, 30, true}},
      {fullScreen, {"--pixel-perfect"}, {false, 1, 0, 700, 500, 30, true}},
  };
  for (const Case& c : cases) {
    std::string shown = c.kept.fullScreen ? "kept full screen:" : "kept in a window:";
    for (const std::string& arg : c.args) shown += " " + arg;
    SCOPED_TRACE(shown);
    ParsedOptions parsed = ParseOptions(c.args);
    ASSERT_EQ(parsed.verdict, OptionsVerdict::kRun) << parsed.error;
    PlatformOptions options = parsed.options;
    // Comes after parsing, so the parsed options must themselves tell which settings the command
    // line gave.
    ApplyRememberedWindow(c.kept, options);
    EXPECT_EQ(options.window, c.expected.window);
    EXPECT_EQ(options.display, c.expected.display);
    EXPECT_EQ(options.scale, c.expected.scale);
    EXPECT_EQ(options.windowWidth, c.expected.width);
    EXPECT_EQ(options.windowHeight, c.expected.height);
    // The kept place is carried over in each case, even when the window starts full screen or
    // another display is asked for.
    EXPECT_TRUE(options.placed);
    EXPECT_EQ(options.windowX, -40);
    EXPECT_EQ(options.windowY, 1100);
    EXPECT_EQ(options.volume, c.expected.volume);
    EXPECT_EQ(options.pixelPerfect, c.expected.wholePixels);
  }
}

}  // namespace

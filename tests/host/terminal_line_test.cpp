// What an offline render leaves on a terminal. The built program runs on a
// pseudo-terminal of 80 columns; what it writes there is played into a small model
// of a terminal's screen (printable characters with the line wrap at the last
// column, carriage return, line feed, erase in line, colors ignored), and the
// screen is read at the end. The progress line, redrawn in place while the frames
// go by, must be gone by then, leaving only the lines that say how the run ended:
// the summary, after the banner when Esc ended the demo or after the one-line
// error of an output that failed.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "banner_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 80;

// A terminal's screen: rows of character cells, the cursor, and for each row
// whether the text ran on into the next one at the last column.
class TerminalScreen {
 public:
  // Plays `bytes` into the screen. Anything this model does not know is noted in
  // unknown(), so that a test sees it rather than reading a screen that is wrong.
  void Feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      const auto byte = static_cast<unsigned char>(bytes[at]);
      if (byte == '\x1b') {
        at = Escape(bytes, at);
      } else if (byte == '\r') {
        column_ = 0;
        wrapPending_ = false;
        ++at;
      } else if (byte == '\n') {
        Row(row_ + 1);
        wrapPending_ = false;
        ++at;
      } else if (byte < 0x20 || byte == 0x7F) {
        Note("control code " + std::to_string(byte));
        ++at;
      } else {
        // One character, one cell: the block letters and the Latin text alike.
        std::size_t length = byte < 0x80 ? 1 : byte >> 5 == 6 ? 2 : byte >> 4 == 14 ? 3 : 4;
        length = std::min(length, bytes.size() - at);
        Put(std::string(bytes.substr(at, length)));
        at += length;
      }
    }
  }

  // The screen as lines: a row that ran on is joined with the next, blanks at the
  // end of a line are dropped, and so are empty lines at the bottom.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    bool continues = false;
    for (const Line& row : rows_) {
      std::string text;
      for (const std::string& cell : row.cells) text += cell;
      if (continues) {
        lines.back() += text;
      } else {
        lines.push_back(text);
      }
      continues = row.ranOn;
    }
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  const std::string& unknown() const { return unknown_; }

 private:
  struct Line {
    std::vector<std::string> cells = std::vector<std::string>(kColumns, " ");
    bool ranOn = false;
  };

  void Row(std::size_t row) {
    row_ = row;
    if (rows_.size() <= row_) rows_.resize(row_ + 1);
  }

  // As a VT100 does: the character at the last column leaves the cursor there, and
  // the next one wraps to a new row first.
  void Put(std::string cell) {
    if (wrapPending_) {
      rows_[row_].ranOn = true;
      Row(row_ + 1);
      column_ = 0;
      wrapPending_ = false;
    }
    rows_[row_].cells[column_] = std::move(cell);
    if (column_ + 1 == kColumns) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
  }

  // ESC [ parameters final: erase in line (K) and colors (m); returns where the
  // sequence ends.
  std::size_t Escape(std::string_view bytes, std::size_t at) {
    if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
      Note("an escape that is not a control sequence");
      return at + 1;
    }
    std::size_t end = at + 2;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';'))
      ++end;
    if (end >= bytes.size()) {
      Note("a control sequence cut off");
      return end;
    }
    const std::string parameter(bytes.substr(at + 2, end - at - 2));
    const char final = bytes[end];
    if (final == 'K') {
      Line& line = rows_[row_];
      const std::size_t from = parameter == "1" || parameter == "2" ? 0 : column_;
      const std::size_t to = parameter == "1" ? column_ + 1 : kColumns;
      for (std::size_t k = from; k < to; ++k) line.cells[k] = " ";
    } else if (final != 'm') {
      Note("control sequence ESC [" + parameter + final);
    }
    return end + 1;
  }

  void Note(const std::string& what) {
    if (unknown_.empty()) unknown_ = what;
  }

  std::vector<Line> rows_ = std::vector<Line>(1);
  std::size_t row_ = 0, column_ = 0;
  bool wrapPending_ = false;
  std::string unknown_;
};

// The program's terminal output of one run, and how it ended.
struct TerminalRun {
  std::string written;
  int exitCode = -1;
};

enum class Ending { kItself, kCtrlC };

// Runs the program in `folder` on a new pseudo-terminal. kCtrlC interrupts it (as
// Ctrl+C would, without the terminal's echo of "^C") once the progress line shows.
TerminalRun RunOnTerminal(const fs::path& folder, std::vector<std::string> args, Ending ending,
                          long fileSizeLimit) {
  TerminalRun run;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = kColumns;
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
  if (pid == 0) {
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, as on a full disk
      const rlimit limit = {static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    alarm(120);  // a run that hangs ends, and the test with it
    std::vector<char*> argv = {const_cast<char*>(GALVORINE_BINARY)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(GALVORINE_BINARY, argv.data());
    _exit(127);
  }
  if (pid < 0) return run;
  bool interrupted = false;
  char buffer[4096];
  // Until the program has ended and the terminal reports that nothing is left.
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
    run.written.append(buffer, static_cast<std::size_t>(n));
    if (ending == Ending::kCtrlC && !interrupted &&
        run.written.find("\rgalvorine: frame ") != std::string::npos) {
      kill(pid, SIGINT);
      interrupted = true;
    }
  }
  close(terminal);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// The banner as the terminal shows it, its lines' trailing blanks dropped.
std::vector<std::string> BannerLines() {
  std::vector<std::string> lines;
  const std::string banner = Utf8Banner();
  for (std::size_t at = 0, end; (end = banner.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = banner.substr(at, end - at);
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

// "wrote NAME (SIZE)": one file, its size as the summary gives it.
std::string Wrote(const std::string& name) {
  return std::regex_replace(name, std::regex(R"([.()])"), R"(\$&)") +
         R"( \([0-9.]+ (bytes|kB|MB)\))";
}

// " in 0.3 s, 80x real time": the speed only when the run took long enough to time.
const std::string kTook = R"( in [0-9]+\.[0-9] s(, [0-9]+x real time)?)";

TEST(TerminalLine, OnlyTheLinesThatSayHowTheRunEndedStayOnTheTerminal) {
  const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
  if (!fs::exists(songs / "breath.MTP") || !fs::exists(songs / "breath.MTI"))
    GTEST_SKIP() << "no song in " << songs << " yet: build it first";
  TempFolder root;

  struct Case {
    const char* name;
    std::vector<std::string> args;
    Ending ending;
    long fileSizeLimit;
    int exitCode;
    std::vector<std::string> lines;  // each a regular expression for a whole line
  };
  const std::vector<std::string> banner = BannerLines();
  std::vector<std::string> afterEsc = banner;
  afterEsc.push_back("galvorine: wrote " + Wrote("a.wav") + kTook);
  const Case cases[] = {
      {"the last frame rendered",
       {"--frames", "250", "--output", "a.wav", "--output", "frames/%05d.png"},
       Ending::kItself,
       0,
       0,
       {"galvorine: wrote " + Wrote("a.wav") +
        R"(, frames/00001\.png to frames/00250\.png \(250 files, [0-9.]+ (kB|MB)\))" + kTook}},
      {"Esc pressed in the render: the banner, then the summary",
       {"--frames", "250", "--esc-at", "100", "--output", "a.wav"},
       Ending::kItself,
       0,
       0,
       afterEsc},
      // The sound's error comes from the chip's outputs, a frame's from the render.
      {"a sound that cannot be written: its error, then the summary",
       {"--frames", "250", "--output", "a.wav"},
       Ending::kItself,
       1000 * 1000,
       1,
       {"galvorine: cannot write .*a\\.wav.*", "galvorine: wrote " + Wrote("a.wav") + kTook}},
      {"a frame that cannot be written: its error, then the summary",
       {"--frames", "250", "--output", "frames/%05d.png"},
       Ending::kItself,
       512,
       1,
       {"galvorine: cannot write .*frames/00001\\.png.*", "galvorine: wrote nothing" + kTook}},
      {"Ctrl+C in the render",
       {"--frames", "20000", "--output", "a.wav"},
       Ending::kCtrlC,
       0,
       128 + SIGINT,
       {"galvorine: wrote " + Wrote("a.wav") + kTook}},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    const fs::path folder = root.path() / ("run" + std::to_string(k));
    fs::create_directories(folder / "frames");
    fs::copy_file(songs / "breath.MTP", folder / "breath.MTP");
    fs::copy_file(songs / "breath.MTI", folder / "breath.MTI");
    const TerminalRun run = RunOnTerminal(folder, c.args, c.ending, c.fileSizeLimit);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.written;
    // The line was there to be taken away.
    EXPECT_NE(run.written.find("\rgalvorine: frame "), std::string::npos) << run.written;
    TerminalScreen screen;
    screen.Feed(run.written);
    EXPECT_EQ(screen.unknown(), "");
    const std::vector<std::string> lines = screen.Lines();
    std::string shown;
    for (const std::string& line : lines) shown += "  |" + line + "\n";
    ASSERT_EQ(lines.size(), c.lines.size()) << "the screen:\n" << shown;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i])))
          << "line " << i + 1 << " of the screen:\n"
          << shown << "is not\n  " << c.lines[i];
  }
}

}  // namespace

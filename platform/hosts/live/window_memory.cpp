/*
 * Carries the window's place, size, look and sound level from one run to the next in a small
 * KEY=VALUE text file. At the start RecallWindow works out the file's path, reads and checks the
 * text, and fills in the options that the command line left open. At the end RememberWindow takes
 * the window's placement and the volume, brings them within limits and replaces the file. The path
 * is shared through MemoryPath, so RecallWindow has to run first: while the path is empty nothing
 * is written. One table, kFields, drives writing, parsing and clamping, and a failure costs only a
 * line on standard error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "console/printable.h"
#include "live_audio_internal.h"
#include "live_window_internal.h"
#include "window_memory_internal.h"

namespace {

// Compared as text with the file's version line. A row added to or taken from kFields makes files
// of the old shape fail to parse, so raise this number along with it.
constexpr int kVersion = 1;
// Far more than the file ever holds: anything larger is not of this program's making.
constexpr std::size_t kLargestFile = 4096;

// One setting of the file: a yes or no, or a whole number within limits (X's
// coordinates are 16-bit; the sizes are those --window-size takes).
struct Field {
  // Exactly one of flag and number is set in a row, and the code picks the kind by testing for
  // null. The limits, both inclusive, are consulted for numbers only.
  std::string_view key;
  bool RememberedWindow::*flag;
  int RememberedWindow::*number;
  int least, most;
};
// Rows are written in this order, but the parser takes the lines in any order. A member of
// RememberedWindow without a row here would be neither saved nor restored.
constexpr Field kFields[] = {
    {"full_screen", &RememberedWindow::fullScreen, nullptr, 0, 1},
    {"display", nullptr, &RememberedWindow::display, 0, 63},
    {"x", nullptr, &RememberedWindow::x, -32768, 32767},
    {"y", nullptr, &RememberedWindow::y, -32768, 32767},
    {"width", nullptr, &RememberedWindow::width, 320, 16384},
    {"height", nullptr, &RememberedWindow::height, 200, 16384},
    {"volume", nullptr, &RememberedWindow::volume, 0, 100},
    {"whole_pixels", &RememberedWindow::wholePixels, nullptr, 0, 1},
};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // A carriage return is cut at the end only, so a file saved with CRLF line ends still parses.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The whole text has to be the number: "12px" stops short of the end and is refused, as are "+5",
// an empty text and a value too big for an int.
std::optional<int> WholeNumber(std::string_view text, int least, int most) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

// Sets the field from the file's value; false for a value it does not take.
bool SetField(const Field& field, const std::string& value, RememberedWindow& window) {
  if (field.flag != nullptr) {
    if (value != "yes" && value != "no") return false;
    window.*field.flag = value == "yes";
    return true;
  }
  const std::optional<int> whole = WholeNumber(value, field.least, field.most);
  if (whole) window.*field.number = *whole;
  return whole.has_value();
}

// What the field takes, for the line that says a value is wrong.
std::string Takes(const Field& field) {
  if (field.flag != nullptr) return "yes or no";
  return "a whole number from " + std::to_string(field.least) + " to " + std::to_string(field.most);
}

// Reads errno, so it has to be called before any other system call can overwrite the reason.
std::string SystemError() {
  return std::strerror(errno);
}

// Makes the folder and each one above it that is missing, for the user alone as the
// XDG rules ask of a configuration folder.
bool MakeFolders(const std::string& path, std::string& error) {
  // Starts at 1 to step over a leading slash, and runs to path.size() so that the last part is
  // made too: "/home/u/.config" tries "/home", "/home/u", then the whole. A part that exists
  // already is no error.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the folder " + part + ": " + SystemError();
      return false;
    }
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  // A write may take fewer bytes than offered, so the loop goes on from where the last one
  // stopped; one interrupted by a signal is tried again.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing sets no errno, so one is supplied for the message the caller builds
      // from it.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file of this run ("" without a home folder: nothing is remembered).
std::string MemoryPath;

void Complain(const std::string& text) {
  std::fprintf(stderr, "galvorine: %s\n", PrintableText(text).c_str());
}

}  // namespace

// A relative or empty configHome is passed over in favour of .config under home. With neither
// usable the result is empty, which callers take as "remember nothing".
std::string WindowMemoryPath(const char* configHome, const char* home) {
  std::string folder;
  if (configHome != nullptr && configHome[0] == '/') {
    folder = configHome;
  } else if (home != nullptr && home[0] != '\0') {
    folder = std::string(home) + "/.config";
  } else {
    return "";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder + "/galvorine/window.conf";
}

// Has to stay readable by ParseWindowMemory, which wants the version and each field exactly once
// and skips lines starting with '#'.
std::string WindowMemoryText(const RememberedWindow& window) {
  std::string text =
      "# The GALVORINE window as it was when the demo last ended, taken at the next start\n"
      "# where the command line says nothing else; galvorine --reset-window forgets it.\n"
      "version=" +
      std::to_string(kVersion) + "\n";
  for (const Field& field : kFields) {
    text.append(field.key).append("=");
    if (field.flag != nullptr) {
      text += window.*field.flag ? "yes" : "no";
    } else {
      text += std::to_string(window.*field.number);
    }
    text += '\n';
  }
  return text;
}

// All or nothing: one bad, missing, repeated or unknown setting gives no window at all, with the
// reason in error.
std::optional<RememberedWindow> ParseWindowMemory(std::string_view text, std::string& error) {
  // Every KEY=VALUE with its line, before any is judged: the version comes first.
  std::map<std::string, std::pair<std::string, int>, std::less<>> settings;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    // Blank and comment lines count as well, so the number in a message matches what an editor
    // shows.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    const std::size_t equals = line.find('=');
    const std::string_view key =
        equals == std::string_view::npos ? "" : Trimmed(line.substr(0, equals));
    // Catches both a line without '=' and one with nothing before it, such as "=5".
    if (key.empty()) {
      error = where + "'" + std::string(line) + "' is not a setting (KEY=VALUE)";
      return std::nullopt;
    }
    if (settings.contains(key)) {
      error = where + std::string(key) + " is set twice";
      return std::nullopt;
    }
    settings[std::string(key)] = {std::string(Trimmed(line.substr(equals + 1))), number};
  }
  const auto version = settings.find("version");
  if (version == settings.end()) {
    error = "it has no version line";
    return std::nullopt;
  }
  if (version->second.first != std::to_string(kVersion)) {
    error = "line " + std::to_string(version->second.second) + ": it is of version '" +
            version->second.first + "'; this program reads version " + std::to_string(kVersion);
    return std::nullopt;
  }
  // Taken out, as each known field is below, so that whatever is left at the end is a key nobody
  // knows.
  settings.erase(version);

  RememberedWindow window;
  for (const Field& field : kFields) {
    const auto setting = settings.find(field.key);
    if (setting == settings.end()) {
      error = "it has no " + std::string(field.key) + " line";
      return std::nullopt;
    }
    const auto& [value, line] = setting->second;
    if (!SetField(field, value, window)) {
      error = "line " + std::to_string(line) + ": ";
      error.append(field.key).append(" takes ").append(Takes(field));
      error.append(", not '").append(value).append("'");
      return std::nullopt;
    }
    // Only now, since value and line refer into this entry and the message above still needs them.
    settings.erase(setting);
  }
  if (!settings.empty()) {
    // The map is sorted by key, so with several unknown settings the alphabetically first is
    // reported, not the topmost in the file.
    const auto& [key, setting] = *settings.begin();
    error = "line " + std::to_string(setting.second) + ": there is no setting " + key;
    return std::nullopt;
  }
  return window;
}

// Three outcomes: a window; nothing with error empty, when there is no file yet, which is normal
// on a first run; nothing with error set, when the file cannot be read or is refused.
std::optional<RememberedWindow> ReadWindowMemory(const std::string& path, std::string& error) {
  error.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) error = SystemError();
    return std::nullopt;
  }
  struct stat status;
  std::string text;
  if (fstat(fd, &status) != 0) {
    error = SystemError();
  } else if (!S_ISREG(status.st_mode)) {
    error = "it is not a file";
  } else {
    char chunk[1024];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = SystemError();
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
      // Checked after every chunk, so at most 5120 bytes are ever held, however long the file; one
      // of exactly 4096 bytes still passes.
      if (text.size() > kLargestFile) {
        error = "it is larger than " + std::to_string(kLargestFile) + " bytes";
        break;
      }
    }
  }
  close(fd);
  if (!error.empty()) return std::nullopt;
  return ParseWindowMemory(text, error);
}

bool WriteWindowMemory(const std::string& path, const RememberedWindow& window,
                       std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!MakeFolders(folder, error)) return false;
  // In the same folder as the target, because a rename replaces a file in one step only within one
  // file system. mkstemp writes the name it chose back into this string.
  std::string staged = folder + "/.window.conf.XXXXXX";
  const int fd = mkstemp(staged.data());
  if (fd < 0) {
    error = SystemError();
    return false;
  }
  // Whole on the disk under its own name before it takes the file's: a crash or a
  // power cut at any moment leaves the last file or this one, never a part.
  bool written = WriteAll(fd, WindowMemoryText(window)) && fsync(fd) == 0;
  // Before close, which could change errno. The first failure is the one reported.
  if (!written) error = SystemError();
  if (close(fd) != 0 && written) {
    error = SystemError();
    written = false;
  }
  if (written && rename(staged.c_str(), path.c_str()) != 0) {
    error = SystemError();
    written = false;
  }
  if (!written) {
    // Clears away the half-made file; the remembered one has not been touched.
    unlink(staged.c_str());
    return false;
  }
  // The rename itself on the disk too.
  if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    // The result is ignored: the new file is already in place, and a folder that cannot be synced
    // does not undo that.
    fsync(dir);
    close(dir);
  }
  return true;
}

bool ForgetWindowMemory(const std::string& path, std::string& error) {
  // A file that was not there is already forgotten, so that counts as success.
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  error = SystemError();
  return false;
}

void ApplyRememberedWindow(const RememberedWindow& window, PlatformOptions& options) {
  if (!options.gave("--volume")) options.volume = window.volume;
  if (!options.gave("--pixel-perfect")) options.pixelPerfect = window.wholePixels;
  if (!options.gave("--display")) options.display = window.display;
  // --window, --scale and --window-size each start a window.
  if (!options.window) options.window = !window.fullScreen;
  // Width and height are taken as a pair, and only if neither a scale nor a size was given: with a
  // scale of 2 on the command line, a remembered 960 by 600 is left out.
  if (options.scale == 0 && options.windowWidth == 0) {
    options.windowWidth = window.width;
    options.windowHeight = window.height;
  }
  // On the desktop, so the window takes it on whichever display it lies whole within.
  options.placed = true;
  options.windowX = window.x;
  options.windowY = window.y;
}

void RecallWindow(PlatformOptions& options) {
  // Set before the reset is looked at, so a run that forgets the old window still remembers its
  // own at the end.
  MemoryPath = WindowMemoryPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
  if (MemoryPath.empty()) return;
  std::string error;
  if (options.resetWindow) {
    if (!ForgetWindowMemory(MemoryPath, error)) {
      Complain("cannot forget the window remembered in " + MemoryPath + ": " + error);
    }
    return;
  }
  if (const std::optional<RememberedWindow> window = ReadWindowMemory(MemoryPath, error)) {
    ApplyRememberedWindow(*window, options);
  } else if (!error.empty()) {
    Complain("ignoring the window remembered in " + MemoryPath + ": " + error);
  }
}

void RememberWindow() {
  const WindowPlacement placement = HostWindowPlacement();
  if (MemoryPath.empty() || !placement.known) return;
  RememberedWindow window;
  window.fullScreen = placement.fullScreen;
  window.display = placement.display;
  window.x = placement.x;
  window.y = placement.y;
  window.width = placement.width;
  window.height = placement.height;
  window.volume = LiveVolume();
  window.wholePixels = placement.wholePixels;
  // Within what the file takes, whatever the window manager made of the window.
  for (const Field& field : kFields) {
    if (field.number != nullptr) {
      // Without this the next start would refuse the program's own file: a width of 300 is stored
      // as 320, a y of -40000 as -32768.
      window.*field.number = std::clamp(window.*field.number, field.least, field.most);
    }
  }
  std::string error;
  if (!WriteWindowMemory(MemoryPath, window, error)) {
    Complain("cannot remember the window in " + MemoryPath + ": " + error);
  }
}

// The window's memory: how the live window stood when the demo last ended (its size
// and place out of full screen, full screen or not, its display, the sound's volume,
// whole pixels or not), kept in a small text file and taken at the next start
// wherever the command line asks for nothing else.
//
// The file is $XDG_CONFIG_HOME/galvorine/window.conf (else ~/.config/galvorine/), one
// KEY=VALUE a line under a version line. A file that is not there is the first start
// and says nothing; one that cannot be read or is not what this program writes is
// ignored with one line; it is replaced whole or not at all, so a full or read-only
// disk costs one line and leaves the last one as it was.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "hosts/options.h"

struct RememberedWindow {
  bool fullScreen = true;
  int display = 0;
  int x = 0;  // the window's top-left corner on the desktop, out of full screen
  int y = 0;
  int width = 960;
  int height = 720;
  int volume = 100;
  bool wholePixels = false;
  bool operator==(const RememberedWindow&) const = default;
};

// $XDG_CONFIG_HOME/galvorine/window.conf, else $HOME/.config/galvorine/window.conf (a
// relative XDG_CONFIG_HOME counts as none, as the XDG rules say); "" without either.
std::string WindowMemoryPath(const char* configHome, const char* home);

// The file's text for a window, and the window a text describes: nothing, with the
// reason in `error` ("line 3: ..."), for a text that is not whole, not of this
// program's making or of a version it does not know.
std::string WindowMemoryText(const RememberedWindow& window);
std::optional<RememberedWindow> ParseWindowMemory(std::string_view text, std::string& error);

// The window the file remembers: nothing with `error` empty when there is no file,
// nothing with the reason when it cannot be read or is broken.
std::optional<RememberedWindow> ReadWindowMemory(const std::string& path, std::string& error);
// Writes the file whole or not at all: a new file beside it, on the disk before it is
// renamed over the old one, so that the file is always the last whole one. Makes the
// folders it lacks. False with the reason, and nothing else changed.
bool WriteWindowMemory(const std::string& path, const RememberedWindow& window, std::string& error);
// Removes the file; none there is no failure.
bool ForgetWindowMemory(const std::string& path, std::string& error);

// The options with the remembered window wherever the command line said nothing of
// it: --volume, --pixel-perfect and --display each win over what is kept; a size
// (--scale, --window-size) wins over the kept size, and any of --window, --scale and
// --window-size over the kept full screen. The kept place is on the desktop: the
// window takes it where it lies whole within the usable area of the display it opens on.
void ApplyRememberedWindow(const RememberedWindow& window, PlatformOptions& options);

// For the live host: at its start, the window's memory read into the options (or,
// with --reset-window, forgotten); at its end, the window as it stands (or stood when
// it closed) and the volume written, if a window was ever open.
void RecallWindow(PlatformOptions& options);
void RememberWindow();

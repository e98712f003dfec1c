#include "song/play.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "boards/opl_boards.h"
#include "chip/backends.h"
#include "chip/socket.h"
#include "console/printable.h"
#include "hosts/live.h"
#include "hosts/signals.h"
#include "music/player.h"
#include "music/song.h"
#include "toolcommon/tool_files.h"

namespace {

// The song text as play takes it: a regular file only, opened without waiting. A FIFO
// in its place would hold the program at the open, deaf to every later save.
std::string ReadPlayedText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = ReadRegularToolInput(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

SongWatch::SongWatch(std::string path, const VoiceSet& voices)
    : path_(std::move(path)), voices_(voices), loaded_(Take(path_)) {}

std::optional<SongWatch::Stamp> SongWatch::Take(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return Stamp{status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_size,
               static_cast<long long>(status.st_ino)};
}

std::string SongWatch::Poll() {
  const std::optional<Stamp> now = Take(path_);
  // Gone for a moment (an editor saving by renaming) or unchanged: nothing to do.
  if (!now || now == loaded_) {
    pending_.reset();
    return "";
  }
  if (now != pending_) {
    pending_ = now;
    return "";
  }
  loaded_ = now;
  pending_.reset();
  const int row = CurrentRow;
  try {
    ReplaceSong(StageSong(CompileSongText(ReadPlayedText(path_), path_)), voices_);
    return "reloaded " + path_ + ", playing on at row " + std::to_string(row);
  } catch (const std::exception& error) {
    return std::string(error.what()) + " (the last good version plays on)";
  }
}

int PlaySong(const PlayRequest& request) {
  std::string boardError;
  if (std::optional<BoardChoice> board = ParseBoardChoice(request.backend, boardError)) {
    PlayOnBoard(*board);
  } else if (!boardError.empty()) {
    std::fprintf(stderr, "galvorine-song: %s\n", PrintableText(boardError).c_str());
    return 2;
  } else if (!SelectOplBackend(request.backend)) {
    std::fprintf(stderr, "galvorine-song: unknown chip '%s' (%s, or a board: %s)\n",
                 PrintableText(request.backend).c_str(), std::string(OplBackendNames()).c_str(),
                 BoardChoiceNames().c_str());
    return 2;
  }
  // Watching starts before the first reading, so no save in between is missed.
  SongWatch watch(request.songPath, request.choice.voices);
  const std::string base =
      StageSong(CompileSongText(ReadPlayedText(request.songPath), request.songPath));
  // Before anything of SDL starts, so SDL leaves these signals to us: Ctrl-C ends
  // the program in order, with the sound card closed. The live host, with no window
  // ever opened: real time, the sound card, and signals looked at in every wait.
  InstallSignalHandlers();
  InsertOplSocket();
  StartLiveHost();
  StartLiveAudio();  // at once: no window opens to start it
  StartSong(base, request.choice);

  static const bool terminal = isatty(STDOUT_FILENO) != 0;
  // The row counter is rewritten in place on a terminal; the line ends with the program.
  if (terminal) std::atexit([] { std::fputs("\n", stdout); });
  std::printf("playing %s from row %d, voices %s; save it to hear the change, Ctrl-C stops\n",
              PrintableText(request.songPath).c_str(), request.choice.fromRow,
              VoiceListText(request.choice.voices).c_str());
  std::fflush(stdout);
  for (;;) {
    const int row = CurrentRow;
    PlayRow();
    if (terminal) std::printf("\rrow %2d ", row);
    const std::string news = watch.Poll();
    if (!news.empty()) std::printf("%s%s\n", terminal ? "\r" : "", PrintableText(news).c_str());
    std::fflush(stdout);
  }
}

// Fuzzes the song loader with arbitrary bytes as either song file, then plays rows
// from whatever was loaded, on the silent chip and the simulated clock.
//
// The first input byte chooses the file (even: the pattern file, odd: the instrument
// file); the rest is the file's content. The other file is the shipped song's. A
// fatal error report (a refused file) is an expected outcome, not a crash: the hook
// turns it into an exception that ends the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "chip/backends.h"
#include "chip/socket.h"
#include "machine/reset.h"
#include "music/player.h"
#include "music/song.h"
#include "platform/pc/fatal_internal.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The song files live in a folder of their own, named by absolute path: the fuzzer
// itself keeps working in the folder it was started in. Removed at exit.
std::string Folder;

// Rows played after a successful load. Every row runs the same code whatever its
// cells hold, so a few rows reach all of it; the loop's wrap is not data-driven.
constexpr int kRowsPlayed = 4;

struct Refused {};

[[noreturn]] void ThrowRefusal(std::string_view, std::string_view) {
  throw Refused{};
}

void WriteFile(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const TempFolder folder;
  Folder = folder.path().string();
  // "p" has a fuzzed pattern file, "i" a fuzzed instrument file; the partners are real.
  const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
  fs::copy_file(songs / "breath.MTI", Folder + "/p.MTI", fs::copy_options::overwrite_existing);
  fs::copy_file(songs / "breath.MTP", Folder + "/i.MTP", fs::copy_options::overwrite_existing);
  SetFatalErrorHook(ThrowRefusal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool pattern = (data[0] & 1) == 0;
  WriteFile(Folder + (pattern ? "/p.MTP" : "/i.MTI"), data + 1, size - 1);

  ResetChip();
  SelectOplBackend("none");
  ResetClock();
  ResetSong();
  ResetPlayer();
  // The chip reset before the song is the same every time and holds no input, so it
  // is left out: the loader and the rows are what the bytes reach.
  try {
    LoadSong(Folder + (pattern ? "/p" : "/i"));
    for (int row = 0; row < kRowsPlayed; ++row) PlayRow();
  } catch (const Refused&) {
  }
  return 0;
}

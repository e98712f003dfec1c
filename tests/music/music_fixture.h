// What the song tests share: a fresh state and a scratch directory per test, song
// files written into it, and the chip's register writes read back from a VGM recording.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chip/socket.h"
#include "machine/reset.h"
#include "music/player.h"
#include "music/song.h"
#include "pc/ioports.h"
#include "tests/support/port_log.h"
#include "tests/support/temp_folder.h"

struct OplWrite {
  int reg;
  int value;
  double time;  // machine time of the value's delivery; not compared
  bool operator==(const OplWrite& other) const { return reg == other.reg && value == other.value; }
};

// The register writes in a port log: an address to 388h, then its value to 389h.
inline std::vector<OplWrite> RegisterWrites(const std::vector<OplPortAccess>& log) {
  std::vector<OplWrite> writes;
  int address = -1;
  for (const OplPortAccess& access : log) {
    if (!access.write) continue;
    if (access.port == kOplAddressPort) address = access.value;
    if (access.port == kOplDataPort) writes.push_back({address, access.value, access.time});
  }
  return writes;
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetChip();
    ResetClock();
    ResetSong();
    ResetPlayer();
  }
  void TearDown() override { ResetChip(); }

  std::string Path(const std::string& name) const { return dir_ / name; }

  void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // A memory image: marker, segment, offset, the length field, then the payload.
  static std::vector<std::uint8_t> Image(int length, const std::vector<std::uint8_t>& payload,
                                         std::uint8_t marker = 0xFD, int segment = 0,
                                         int offset = 0) {
    const std::array<std::uint8_t, kMemoryImageHeaderBytes> header = {
        marker,
        static_cast<std::uint8_t>(segment),
        static_cast<std::uint8_t>(segment >> 8),
        static_cast<std::uint8_t>(offset),
        static_cast<std::uint8_t>(offset >> 8),
        static_cast<std::uint8_t>(length),
        static_cast<std::uint8_t>(length >> 8)};
    // Sized once: growing a vector from a short start draws false out-of-bounds
    // warnings from GCC 12.
    std::vector<std::uint8_t> bytes(header.size() + payload.size());
    std::copy(payload.begin(), payload.end(),
              std::copy(header.begin(), header.end(), bytes.begin()));
    return bytes;
  }

  // Song files in the scratch directory: every pattern cell EmptyCell unless set,
  // every instrument word 0 unless set.
  void WriteSong(const std::vector<std::uint8_t>& pattern,
                 const std::vector<std::uint8_t>& instruments) {
    WriteFile("song.MTP", Image(kPatternBytes, pattern));
    WriteFile("song.MTI", Image(kInstrumentBytes, instruments));
  }
  static std::vector<std::uint8_t> EmptyPattern() {
    return std::vector<std::uint8_t>(kPatternBytes, kEmptyCellByte);
  }
  static void SetCell(std::vector<std::uint8_t>& pattern, int ch, int row, int first, int second) {
    pattern[PatternCellByte(ch, row)] = static_cast<std::uint8_t>(first);
    pattern[PatternCellByte(ch, row) + 1] = static_cast<std::uint8_t>(second);
  }

  // Register writes made while f runs.
  template <typename F>
  std::vector<OplWrite> RecordWrites(F&& f) {
    StartOplPortLog();
    f();
    return RegisterWrites(OplPortLog());
  }

  TempFolder dir_;
};

// The song files' container as the song tool writes and reads it.
#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Fields the tool writes into a header: the loader ignores them, so they are fixed
// to keep the files reproducible byte for byte.
constexpr std::uint16_t kImageSegment = 0;
constexpr std::uint16_t kImageOffset = 0;

struct SongFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Header (FDh, segment, offset, length) and payload.
std::vector<std::uint8_t> MakeMemoryImage(std::span<const std::uint8_t> payload);
// The payload of a file the tool would have written for a table of table.size()
// bytes, copied into table; anything else throws SongFileError naming what differs,
// so a dump never drops a byte silently.
void ReadMemoryImage(std::span<const std::uint8_t> file, std::span<std::uint8_t> table,
                     const std::string& fileName);

std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

/*
 * Wraps a table's bytes in a 7-byte header and takes them out again. MakeMemoryImage puts the
 * marker and three little-endian words in front of the payload. ReadMemoryImage compares each of
 * those fields before it copies, so a refused file leaves the caller's table untouched.
 */
#include "song/memory_image.h"

#include <algorithm>

#include "music/song.h"

namespace {

void PutWord(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
  bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

int Word(std::span<const std::uint8_t> bytes, int at) {
  // Low byte first, as PutWord stores it: 80h 02h reads as 0280h, 640.
  return bytes[at] | (bytes[at + 1] << 8);
}

}  // namespace

std::vector<std::uint8_t> MakeMemoryImage(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> bytes{kMemoryImageMarker};
  PutWord(bytes, kImageSegment);
  PutWord(bytes, kImageOffset);
  PutWord(bytes, static_cast<std::uint16_t>(payload.size()));
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

void ReadMemoryImage(std::span<const std::uint8_t> file, std::span<std::uint8_t> table,
                     const std::string& fileName) {
  auto fail = [&](const std::string& why) { throw SongFileError(fileName + ": " + why); };
  // fail throws, so the reads of bytes 0 to 6 below run only when the header is there.
  if (file.size() < kMemoryImageHeaderBytes) fail("shorter than the 7-byte header");
  if (file[0] != kMemoryImageMarker) fail("marker is not FDh");
  if (Word(file, 1) != kImageSegment || Word(file, 3) != kImageOffset)
    fail("segment and offset are not 0");
  std::size_t length = static_cast<std::size_t>(Word(file, 5));
  if (length != table.size())
    fail("payload length " + std::to_string(length) + ", not " + std::to_string(table.size()));
  // With the check above, this makes source and table equally long, so the copy fills the table
  // exactly.
  if (file.size() != kMemoryImageHeaderBytes + length)
    fail(std::to_string(file.size()) + " bytes, not " +
         std::to_string(kMemoryImageHeaderBytes + length));
  std::copy(file.begin() + kMemoryImageHeaderBytes, file.end(), table.begin());
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  return ReadToolInput(path);
}

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  const ToolOutput output[] = {{path, bytes}};
  WriteToolOutputs(output);
}

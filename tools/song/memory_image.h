// The song files' container as the song tool writes and reads it.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "toolcommon/tool_files.h"

// Fields the tool writes into a header: the loader ignores them, so they are fixed
// to keep the files reproducible byte for byte.
constexpr std::uint16_t kImageSegment = 0;
constexpr std::uint16_t kImageOffset = 0;

// A song file that cannot be read or is not one the tool wrote.
using SongFileError = ToolFileError;

// Header (FDh, segment, offset, length) and payload.
std::vector<std::uint8_t> MakeMemoryImage(std::span<const std::uint8_t> payload);
// The payload of a file the tool would have written for a table of table.size()
// bytes, copied into table; anything else throws SongFileError naming what differs,
// so a dump never drops a byte silently.
void ReadMemoryImage(std::span<const std::uint8_t> file, std::span<std::uint8_t> table,
                     const std::string& fileName);

// One song file in or out, bounded and never clobbering (tools/common/tool_files.h).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

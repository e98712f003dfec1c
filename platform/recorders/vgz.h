// VGM files gzip-compressed, as players and chip-music archives take them (.vgz).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Whether a VGM output's name asks for it compressed: it ends in .vgz, in any case.
bool IsVgzName(std::string_view path);

// bytes as one whole gzip file.
std::vector<std::uint8_t> GzipWhole(std::span<const std::uint8_t> bytes);

// A gzip file's bytes uncompressed, for the tests of the .vgz outputs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The whole of one gzip member, checked to its end (CRC-32 and length); nothing if
// the bytes are not one, cut short or fail the check.
std::optional<std::string> Gunzip(const std::string& compressed);

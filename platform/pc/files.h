// Reading files from the current directory. Failures end the program through the
// fatal error report with the message the PC's DOS would have given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Opens name for reading only; returns a handle. Fails with "Path not found",
// "Permission denied", "Path/File access error" or "File not found".
int OpenFileForReading(std::string_view name);
// Reads up to buffer.size() bytes; returns how many came (fewer only at the end of file).
// A signal while it waits for data (a FIFO whose writer is silent) ends the program
// in order.
std::size_t ReadFileBytes(int handle, std::span<std::uint8_t> buffer);
void CloseFile(int handle);

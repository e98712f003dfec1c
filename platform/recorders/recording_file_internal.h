// A file that an offline recording streams into, with its header written again over
// its start when the recording ends (WAV and VGM both learn their sizes only then).
// The first failure is reported once, as "cannot write PATH: reason"; after it the
// file takes nothing more, so a full disk costs one line, not thousands.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

// Both formats store their numbers least significant byte first.
inline void PutLittleEndian(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

class RecordingFile {
 public:
  RecordingFile() = default;
  RecordingFile(const RecordingFile&) = delete;
  RecordingFile& operator=(const RecordingFile&) = delete;
  ~RecordingFile();

  // Creates or replaces the file; false after reporting why.
  bool Open(const std::string& path);
  // Appends the bytes; false once the file has failed.
  bool Append(std::span<const unsigned char> bytes);
  // Reports a problem of the recording itself, once, and stops the file.
  void Fail(std::string_view reason);
  // Writes header over the start of the file and closes it; false if any write failed.
  bool Close(std::span<const unsigned char> header);

  bool Good() const { return ok_; }
  const std::string& Path() const { return path_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  bool ok_ = true;
};

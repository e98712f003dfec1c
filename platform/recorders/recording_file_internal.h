// A file that an offline recording streams into, kept valid whatever ends the run.
//
// The recording's bytes are held in memory and reach the file at each update, more
// often than once a second of demo time: first the bytes since the last update, then a
// tail that closes the stream (VGM's end command) at the place the next update's
// bytes will overwrite, then the header over the start of the file with the sizes of
// what is now there. A run ended at any moment, by SIGKILL or a crash too, leaves a
// file that players open and that holds everything up to its last update; a run that
// ends in order closes the file with a last update.
//
// The first failure is reported once, as "cannot write PATH: reason"; after it the
// file takes nothing more, so a full disk costs one line, not thousands. Files that
// fail together (a set of WAVs on one full disk) can share one report instead.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

  // Creates or replaces the file (its temporary file while an offline render
  // stages it: WritingPlace); false after reporting why.
  bool Open(const std::string& path);
  // Adds bytes to the recording (the header's place first); false once the file has
  // failed. They reach the file at the next update.
  bool Append(std::span<const unsigned char> bytes);
  // Writes what was appended since the last update, then tail after it, then header
  // over the start of the file; false if any write failed.
  bool Update(std::span<const unsigned char> header, std::span<const unsigned char> tail = {});
  // A last update, and the file is closed.
  bool Close(std::span<const unsigned char> header, std::span<const unsigned char> tail = {});
  // Reports a problem of the recording itself, once, and stops the file.
  void Fail(std::string_view reason);
  // Where the problems go from now on, instead of standard error.
  void ReportThrough(std::function<void(std::string_view line)> report) {
    report_ = std::move(report);
  }
  // Cuts the file back to `size` bytes and writes header over its start, failed or
  // not: neither needs space on the disk. False if either could not be done.
  bool Cut(std::uint64_t size, std::span<const unsigned char> header);

  bool Good() const { return ok_; }
  const std::string& Path() const { return path_; }
  // Bytes appended so far, header included: where a tail would go.
  std::uint64_t Size() const { return written_ + pending_.size(); }

 private:
  bool WriteAt(std::uint64_t offset, std::span<const unsigned char> bytes);

  int handle_ = -1;
  std::string path_;
  bool ok_ = true;
  std::vector<unsigned char> pending_;  // appended since the last update
  std::uint64_t written_ = 0;           // bytes of the recording in the file
  std::function<void(std::string_view)> report_;
};

#include <cerrno>
#include <cstring>

#include "chip/output.h"
#include "recording_file_internal.h"

RecordingFile::~RecordingFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool RecordingFile::Open(const std::string& path) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) Fail(std::strerror(errno));
  return ok_;
}

bool RecordingFile::Append(std::span<const unsigned char> bytes) {
  if (!ok_) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    Fail(std::strerror(errno));
  }
  return ok_;
}

void RecordingFile::Fail(std::string_view reason) {
  if (ok_) ReportChipProblem("cannot write " + path_ + ": " + std::string(reason));
  ok_ = false;
}

bool RecordingFile::Close(std::span<const unsigned char> header) {
  if (file_ == nullptr) return false;
  if (ok_ && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
              std::fwrite(header.data(), 1, header.size(), file_) != header.size())) {
    Fail(std::strerror(errno));
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!closed) Fail(std::strerror(errno));
  return ok_;
}

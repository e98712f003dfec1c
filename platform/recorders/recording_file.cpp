/*
 * Gathers a recording's bytes in memory and writes them out in updates, each closing the stream
 * with a tail and bringing the header up to date. Append only fills pending_; Update writes that
 * at written_, then the header over the file's start. The first failure clears ok_, after which
 * Append and Update refuse, while Cut and Close still act on an open handle.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "chip/chip_reports.h"
#include "console/printable.h"
#include "recorders/output_claims.h"
#include "recording_file_internal.h"

RecordingFile::~RecordingFile() {
  if (handle_ >= 0) close(handle_);
}

bool RecordingFile::Open(const std::string& path) {
  path_ = path;
  handle_ =
      open(WritingPlace(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
  if (handle_ < 0) Fail(std::strerror(errno));
  return ok_;
}

bool RecordingFile::Append(std::span<const unsigned char> bytes) {
  if (!ok_) return false;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  return true;
}

bool RecordingFile::WriteAt(std::uint64_t offset, std::span<const unsigned char> bytes) {
  while (ok_ && !bytes.empty()) {
    // pwrite may take only part of the bytes, so the loop goes on from where it stopped; Fail ends
    // it by clearing ok_.
    const ssize_t done = pwrite(handle_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (done < 0) {
      if (errno != EINTR) Fail(std::strerror(errno));
      continue;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(done));
    offset += static_cast<std::uint64_t>(done);
  }
  return ok_;
}

bool RecordingFile::Update(std::span<const unsigned char> header,
                           std::span<const unsigned char> tail) {
  if (!ok_ || handle_ < 0) return false;
  // One write for the new bytes and the tail, so the stream is never left open at
  // its end for longer than that write takes.
  pending_.insert(pending_.end(), tail.begin(), tail.end());
  if (!WriteAt(written_, pending_)) return false;
  // The tail is not counted, so the next update overwrites it: with written_ at 1000, 200 new
  // bytes and a tail of 8, 208 bytes go out and written_ becomes 1200.
  written_ += pending_.size() - tail.size();
  pending_.clear();
  return WriteAt(0, header);
}

bool RecordingFile::Close(std::span<const unsigned char> header,
                          std::span<const unsigned char> tail) {
  if (handle_ < 0) return false;
  // The result can be ignored because a failure stays in ok_, and the handle must be closed either
  // way.
  Update(header, tail);
  const bool closed = close(handle_) == 0;
  handle_ = -1;
  if (!closed) Fail(std::strerror(errno));
  return ok_;
}

bool RecordingFile::Cut(std::uint64_t size, std::span<const unsigned char> header) {
  if (handle_ < 0) return false;
  bool cut = ftruncate(handle_, static_cast<off_t>(size)) == 0;
  for (std::size_t done = 0; cut && done < header.size();) {
    // Not WriteAt, which writes nothing once ok_ is false: a cut has to work after a failed write
    // too.
    const ssize_t n =
        pwrite(handle_, header.data() + done, header.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno != EINTR) cut = false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (!cut) Fail(std::strerror(errno));
  written_ = std::min<std::uint64_t>(written_, size);
  pending_.clear();
  return cut;
}

void RecordingFile::Fail(std::string_view reason) {
  if (ok_) {
    const std::string line = "cannot write " + PrintableText(path_) + ": " + std::string(reason);
    if (report_) {
      report_(line);
    } else {
      ReportChipProblem(line);
    }
  }
  ok_ = false;
}

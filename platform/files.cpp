// Reading files, with the failures told as the PC's DOS told them. Files are only
// ever opened for reading.
#include "platform/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fatal.h"
#include "platform/host.h"

namespace {

// How long a read waits for data before the host looks for a signal again.
constexpr int kLongestReadWaitMilliseconds = 50;

[[noreturn]] void FailOpen(std::string_view message) {
  FatalError(message, FaultAddress::kOpenFile);
}

// DOS tells a missing directory apart from a missing file.
bool ParentDirectoryExists(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;  // the current directory
  const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string_view OpenFailureMessage(int error, std::string_view path) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "Path/File access error";
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return "Permission denied";  // a sharing or lock conflict
    case ENOENT:
    case ENOTDIR:
      return ParentDirectoryExists(std::string(path)) ? "File not found" : "Path not found";
    default:
      return "File not found";
  }
}

int OpenFileForReading(std::string_view name) {
  const std::string path(name);
  if (path.find('\0') != std::string::npos) FailOpen("File not found");  // no such name
  // Non-blocking, so that a pipe without a writer cannot hang the open, and a pipe
  // whose writer is silent cannot hang a read (ReadFileBytes waits for it in steps).
  int handle;
  do {
    handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) FailOpen(OpenFailureMessage(errno, path));

  struct stat info {};
  if (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(handle);
    FailOpen("Path/File access error");  // DOS refused to open a directory as a file
  }
  return handle;
}

std::size_t ReadFileBytes(int handle, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = read(handle, buffer.data() + done, buffer.size() - done);
    if (got == 0) break;  // end of file
    if (got > 0) {
      done += static_cast<std::size_t>(got);
      continue;
    }
    const int error = errno;
    if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK)
      FatalError(error == EBADF ? "Bad file number" : "Device I/O error", FaultAddress::kReadFile);
    // A FIFO whose writer is silent: wait for its data in short steps, looking for
    // a signal between them, so that Ctrl+C ends the run instead of being retried
    // away, and one that came just before a wait is seen at its end.
    HostPumpEvents();
    if (error != EINTR) {
      pollfd ready = {handle, POLLIN, 0};
      poll(&ready, 1, kLongestReadWaitMilliseconds);
      HostPumpEvents();
    }
  }
  return done;
}

void CloseFile(int handle) {
  close(handle);
}

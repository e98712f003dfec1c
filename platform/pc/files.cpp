// Reading files, with the failures told as the PC's DOS told them. Files are only
// ever opened for reading, from the current folder or, for a bare name not there,
// from the installed data folder.
#include "pc/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/printable.h"
#include "data_folder_internal.h"
#include "files_internal.h"
#include "machine/host.h"
#include "machine/program_name.h"
#include "pc/fatal.h"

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

int OpenReadOnly(const std::string& path) {
  // Non-blocking, so that a pipe without a writer cannot hang the open, and a pipe
  // whose writer is silent cannot hang a read (ReadFileBytes waits for it in steps).
  int handle;
  do {
    handle = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// One line on standard error beside the report, so that a user can tell where the
// file was expected.
void TellWhereLooked(const std::string& path, const std::string& dataFolder) {
  std::string line = ProgramName();
  line += ": looked for '";
  line += path;
  line += "'";
  if (path.empty() || path[0] != '/') {
    char* here = getcwd(nullptr, 0);
    line += " in the current folder '";
    line += here != nullptr ? here : ".";
    line += "'";
    std::free(here);
  }
  if (!dataFolder.empty()) {
    line += " and in '";
    line += dataFolder;
    line += "'";
  }
  std::fprintf(stderr, "%s\n", PrintableText(line).c_str());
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
  int handle = OpenReadOnly(path);
  int error = errno;
  // A bare name missing from the current folder is looked for in the installed
  // data folder; one that is there but unreadable stays that file's failure.
  std::string dataFolder;
  if (handle < 0 && error == ENOENT && !path.empty() && path.find('/') == std::string::npos) {
    dataFolder = InstalledDataFolder();
    if (!dataFolder.empty()) {
      handle = OpenReadOnly(dataFolder + "/" + path);
      if (handle < 0 && errno != ENOENT) error = errno;
    }
  }
  if (handle < 0) {
    const std::string_view message = OpenFailureMessage(error, path);
    if (message == "File not found") TellWhereLooked(path, dataFolder);
    FailOpen(message);
  }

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
    Host().pumpEvents();
    if (error != EINTR) {
      pollfd ready = {handle, POLLIN, 0};
      poll(&ready, 1, kLongestReadWaitMilliseconds);
      Host().pumpEvents();
    }
  }
  return done;
}

void CloseFile(int handle) {
  close(handle);
}

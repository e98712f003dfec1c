#include "toolcommon/tool_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

namespace {

std::string Reason(int error) {
  return std::strerror(error);
}

std::string LimitText(std::size_t limit) {
  constexpr std::size_t kMebibyte = std::size_t{1} << 20;
  if (limit % kMebibyte == 0) return std::to_string(limit / kMebibyte) + " MiB";
  return std::to_string(limit) + " bytes";
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all of bytes; false with errno set.
bool WriteAll(int handle, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(handle, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// An input of the run: the name it was read by, and the file that name led to once
// every link was followed, as it was when it was read.
struct Input {
  std::string path;
  std::string resolved;
};

std::vector<Input>& Inputs() {
  static std::vector<Input> inputs;
  return inputs;
}

// The path with every link followed; for a name that does not exist (yet), its
// folder's path so resolved and the name. Empty when not even the folder resolves.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) != nullptr) return resolved;
  if (realpath(FolderOf(path).c_str(), resolved) == nullptr) return "";
  const std::string folder = resolved;
  return (folder == "/" ? "" : folder) + "/" + NameOf(path);
}

// The input that path names, if any: the same file now, or the same place.
const Input* InputAt(const std::string& path) {
  struct stat output;
  const bool exists = stat(path.c_str(), &output) == 0;
  const std::string resolved = Resolved(path);
  for (const Input& input : Inputs()) {
    struct stat status;
    if (exists && stat(input.path.c_str(), &status) == 0 && status.st_dev == output.st_dev &&
        status.st_ino == output.st_ino)
      return &input;
    if (!resolved.empty() && resolved == input.resolved) return &input;
  }
  return nullptr;
}

// What a file is, for a refusal: "a FIFO".
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// Reads the whole of an open file (and closes it), at most limit bytes of it.
std::vector<std::uint8_t> ReadOpened(int handle, const std::string& path, std::size_t limit) {
  std::string refusal;
  const std::string tooLarge =
      "larger than " + LimitText(limit) + ", more than any song or model holds";
  struct stat status;
  if (fstat(handle, &status) == 0) {
    if (S_ISDIR(status.st_mode)) refusal = Reason(EISDIR);
    if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > limit)
      refusal = tooLarge;
  }
  // One byte past the limit tells a file of exactly the limit from a larger one.
  std::vector<std::uint8_t> bytes;
  if (refusal.empty()) bytes.resize(limit + 1);
  std::size_t got = 0;
  while (refusal.empty() && got < bytes.size()) {
    const ssize_t part = read(handle, bytes.data() + got, bytes.size() - got);
    if (part == 0) break;  // the end of the file
    if (part < 0 && errno != EINTR) refusal = Reason(errno);
    if (part > 0) got += static_cast<std::size_t>(part);
  }
  close(handle);
  if (refusal.empty() && got > limit) refusal = tooLarge;
  if (refusal.empty() && got == 0) refusal = "the file is empty";
  if (!refusal.empty()) throw ToolFileError(path + ": " + refusal);
  bytes.resize(got);
  RememberToolInput(path);
  return bytes;
}

int OpenForReading(const std::string& path, int flags) {
  int handle;
  do {
    handle = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | flags);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) throw ToolFileError(path + ": " + Reason(errno));
  return handle;
}

// One output and how it is written.
struct Placement {
  const ToolOutput* output = nullptr;
  std::string place;        // the file written: the path, or what its symbolic link names
  bool replace = false;     // a regular file (new or old) replaced by a rename; else in place
  bool existed = false;     // a regular file stood there before
  struct stat before = {};  // its owner and permissions, for the replacement
  std::string temporary;    // the replacement while it is written
  std::string backup;       // a second name of the old file while a set is renamed
  bool renamed = false;
};

[[noreturn]] void CannotWrite(const Placement& placement, const std::string& why) {
  throw ToolFileError("cannot write " + placement.output->path + ": " + why);
}

// Finds what the path names and whether it may be written.
void Place(Placement& placement) {
  const std::string& path = placement.output->path;
  placement.place = path;
  struct stat status;
  if (lstat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) CannotWrite(placement, Reason(errno));
    placement.replace = true;  // a new file
    return;
  }
  if (S_ISLNK(status.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
      if (errno == ENOENT) CannotWrite(placement, "a symbolic link to a file that does not exist");
      CannotWrite(placement, Reason(errno));
    }
    placement.place = resolved;
    if (stat(resolved, &status) != 0) CannotWrite(placement, Reason(errno));
  }
  if (S_ISREG(status.st_mode)) {
    placement.replace = true;
    placement.existed = true;
    placement.before = status;
  } else if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
    placement.replace = false;
  } else if (S_ISDIR(status.st_mode)) {
    CannotWrite(placement, Reason(EISDIR));
  } else {
    CannotWrite(placement, "neither a regular file, a character device nor a FIFO; left alone");
  }
}

// The permissions a new file gets from the user's file-creation mask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void WriteTemporary(Placement& placement) {
  std::string pattern = FolderOf(placement.place) + "/." + NameOf(placement.place) + ".XXXXXX";
  const int handle = mkostemp(pattern.data(), O_CLOEXEC);
  if (handle < 0) CannotWrite(placement, Reason(errno));
  placement.temporary = pattern;
  bool ok = true;
  if (placement.existed) {
    // The replacement belongs to whoever owned the old file, where we may say so.
    if (fchown(handle, placement.before.st_uid, placement.before.st_gid) != 0) {
      // Only root may give a file away; anyone else's replacement is their own.
    }
    ok = fchmod(handle, placement.before.st_mode & 07777) == 0;
  } else {
    ok = fchmod(handle, NewFileMode()) == 0;
  }
  ok = ok && WriteAll(handle, placement.output->bytes) && fsync(handle) == 0;
  const int error = errno;
  if (close(handle) != 0 && ok) CannotWrite(placement, Reason(errno));
  if (!ok) CannotWrite(placement, Reason(error));
}

void WriteInPlace(const Placement& placement) {
  const int handle = open(placement.place.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) CannotWrite(placement, Reason(errno));
  const bool written = WriteAll(handle, placement.output->bytes);
  const int error = errno;
  if (close(handle) != 0 && written) CannotWrite(placement, Reason(errno));
  if (!written) CannotWrite(placement, Reason(error));
}

// A second name for the old file of a regular output, so that it can be put back if
// a later output of the set cannot be renamed into place.
void KeepBackup(Placement& placement) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = FolderOf(placement.place) + "/." + NameOf(placement.place) +
                             ".previous-" + std::to_string(getpid()) + "-" +
                             std::to_string(attempt);
    if (link(placement.place.c_str(), name.c_str()) == 0) {
      placement.backup = name;
      return;
    }
    if (errno != EEXIST) CannotWrite(placement, "cannot keep the old file aside: " + Reason(errno));
  }
  CannotWrite(placement, "cannot keep the old file aside");
}

void SyncFolder(const std::string& folder) {
  const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  fsync(handle);  // best effort: the rename itself has been done
  close(handle);
}

// Puts every regular output back as it was: renamed ones get their old file again
// (or go, if they are new), and temporary files and backups are removed.
void Undo(std::vector<Placement>& placements) {
  for (Placement& placement : placements) {
    if (placement.renamed) {
      if (!placement.backup.empty()) {
        if (rename(placement.backup.c_str(), placement.place.c_str()) == 0)
          placement.backup.clear();
      } else {
        unlink(placement.place.c_str());
      }
    }
    if (!placement.temporary.empty() && !placement.renamed) unlink(placement.temporary.c_str());
    if (!placement.backup.empty()) unlink(placement.backup.c_str());
  }
}

// Holds back the signals that would end the program halfway through a set of
// renames; they are delivered when the set is done.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, number);
    sigprocmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

std::vector<std::uint8_t> ReadToolInput(const std::string& path, std::size_t limit) {
  return ReadOpened(OpenForReading(path, 0), path, limit);
}

std::vector<std::uint8_t> ReadRegularToolInput(const std::string& path, std::size_t limit) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; a
  // regular file's reads take no notice of it.
  const int handle = OpenForReading(path, O_NONBLOCK);
  struct stat status;
  if (fstat(handle, &status) != 0) {
    const int error = errno;
    close(handle);
    throw ToolFileError(path + ": " + Reason(error));
  }
  if (!S_ISREG(status.st_mode)) {
    close(handle);
    throw ToolFileError(path + ": " + KindOf(status.st_mode) + ", not a regular file");
  }
  return ReadOpened(handle, path, limit);
}

void RememberToolInput(const std::string& path) {
  Input input{path, Resolved(path)};
  for (const Input& known : Inputs()) {
    if (known.path == input.path && known.resolved == input.resolved) return;
  }
  Inputs().push_back(std::move(input));
}

void RefuseToolInputAsOutput(const std::string& path) {
  if (const Input* input = InputAt(path))
    throw ToolOutputIsInput("cannot write " + path + ": it is the input " + input->path);
}

void ReplaceToolInput(const ToolOutput& output) {
  std::vector<Input> kept;
  while (const Input* input = InputAt(output.path)) {
    kept.push_back(*input);
    Inputs().erase(Inputs().begin() + (input - Inputs().data()));
  }
  try {
    WriteToolOutputs(std::span(&output, 1));
  } catch (...) {
    Inputs().insert(Inputs().end(), kept.begin(), kept.end());
    throw;
  }
  Inputs().insert(Inputs().end(), kept.begin(), kept.end());
}

void WriteToolOutputs(std::span<const ToolOutput> outputs) {
  for (const ToolOutput& output : outputs) RefuseToolInputAsOutput(output.path);
  std::vector<Placement> placements(outputs.size());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    placements[k].output = &outputs[k];
    Place(placements[k]);
  }
  try {
    // The regular files first, beside their places: the likeliest failures (a full
    // disk, a folder that takes no new file) come before anything has changed.
    for (Placement& placement : placements) {
      if (placement.replace) WriteTemporary(placement);
    }
    for (const Placement& placement : placements) {
      if (!placement.replace) WriteInPlace(placement);
    }
    SignalsHeld held;
    // Every old file but the last one renamed over keeps a second name until the set
    // is done: a rename that fails later puts it back. The last one needs none (its
    // own rename is all or nothing), which matters where only its owner may remove
    // a name of it, as in /tmp.
    Placement* last = nullptr;
    for (Placement& placement : placements) {
      if (placement.replace) last = &placement;
    }
    for (Placement& placement : placements) {
      if (placement.replace && placement.existed && &placement != last) KeepBackup(placement);
    }
    for (Placement& placement : placements) {
      if (!placement.replace) continue;
      if (rename(placement.temporary.c_str(), placement.place.c_str()) != 0)
        CannotWrite(placement, Reason(errno));
      placement.renamed = true;
    }
    for (Placement& placement : placements) {
      if (!placement.replace) continue;
      if (!placement.backup.empty()) unlink(placement.backup.c_str());
      SyncFolder(FolderOf(placement.place));
    }
  } catch (...) {
    Undo(placements);
    throw;
  }
}

void WriteToolStandardOutput(std::string_view text) {
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (written) return;
  if (errno == EPIPE) {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
  }
  throw ToolFileError("cannot write standard output: " + Reason(errno));
}

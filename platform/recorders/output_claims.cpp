#include "recorders/output_claims.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "console/printable.h"
#include "recorders/output_files.h"

namespace {

struct Claimed {
  std::string path;        // as given
  std::string place;       // where the file lies: a link's target
  std::string temporary;   // while staged
  std::vector<int> locks;  // descriptors holding the lock, one per file held
  bool made = false;       // the file at place was made empty to hold the lock
  dev_t madeDevice = 0;
  ino_t madeInode = 0;
};

std::mutex ClaimsMutex;
std::vector<Claimed> Claims;

Claimed* Find(const std::string& path) {
  for (Claimed& claimed : Claims)
    if (claimed.path == path) return &claimed;
  return nullptr;
}

void Let(Claimed& claimed) {
  for (int lock : claimed.locks) close(lock);
  claimed.locks.clear();
}

// The file at place opened without changing it (no truncation) and locked; made
// empty when there is none. -1 with the sentence in error.
int OpenLocked(Claimed& claimed, std::string& error) {
  const std::string shown = Quoted(claimed.path);
  int handle = -1;
  for (int attempt = 0; attempt < 2 && handle < 0; ++attempt) {
    handle = open(claimed.place.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0 && errno == ENOENT) {
      handle =
          open(claimed.place.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
      claimed.made = handle >= 0;
      if (handle < 0 && errno == EEXIST) continue;  // made by someone else just now
    }
    if (handle < 0) {
      error = "cannot write " + PrintableText(claimed.path) + ": " + std::strerror(errno);
      return -1;
    }
  }
  struct stat status;
  if (fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(handle);
    error = shown + " exists and is not a regular file; it is left alone";
    return -1;
  }
  if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    close(handle);
    error = busy ? shown + " is being written by another render; it is left alone"
                 : "cannot lock " + shown + ": " + std::strerror(errno);
    if (claimed.made) unlink(claimed.place.c_str());
    claimed.made = false;
    return -1;
  }
  if (claimed.made) {
    claimed.madeDevice = status.st_dev;
    claimed.madeInode = status.st_ino;
  }
  return handle;
}

// The temporary file beside place, with the permissions the file will have. Its
// name is the file's own after a dot, cut so that it fits where the file's fits.
bool MakeTemporary(Claimed& claimed, int placeHandle, std::string& error) {
  constexpr std::size_t kAdded = std::string_view("..XXXXXX").size();
  const std::size_t slash = claimed.place.rfind('/');
  std::string name = slash == std::string::npos ? claimed.place : claimed.place.substr(slash + 1);
  if (name.size() + kAdded > NAME_MAX) name.resize(NAME_MAX - kAdded);
  claimed.temporary = FolderOf(claimed.place) + "/." + name + ".XXXXXX";
  const int handle = mkostemp(claimed.temporary.data(), O_CLOEXEC);
  if (handle < 0) {
    error = "cannot write " + PrintableText(claimed.path) + ": " + std::strerror(errno);
    claimed.temporary.clear();
    return false;
  }
  struct stat status;
  mode_t mode = 0;
  if (!claimed.made && fstat(placeHandle, &status) == 0) {
    mode = status.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(handle, mode);
  flock(handle, LOCK_EX | LOCK_NB);  // new and ours alone: it cannot be held
  claimed.locks.push_back(handle);
  return true;
}

// The file at place is still the empty one made to hold the lock.
bool StillMade(const Claimed& claimed) {
  struct stat status;
  return claimed.made && lstat(claimed.place.c_str(), &status) == 0 &&
         status.st_dev == claimed.madeDevice && status.st_ino == claimed.madeInode;
}

}  // namespace

bool ClaimOutput(const std::string& path, Claim claim, std::string& error) {
  Claimed claimed;
  claimed.path = path;
  claimed.place = path;
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) {
      claimed.place = resolved;
    } else {
      // A link to nothing yet: the file is made where it leads, as open would.
      const ssize_t length = readlink(path.c_str(), resolved, sizeof resolved - 1);
      if (length > 0) {
        const std::string target(resolved, static_cast<std::size_t>(length));
        claimed.place = target[0] == '/' ? target : FolderOf(path) + "/" + target;
      }
    }
  }
  const int handle = OpenLocked(claimed, error);
  if (handle < 0) return false;
  claimed.locks.push_back(handle);
  if (claim == Claim::kStaged && !MakeTemporary(claimed, handle, error)) {
    if (StillMade(claimed)) unlink(claimed.place.c_str());
    Let(claimed);
    return false;
  }
  std::lock_guard lock(ClaimsMutex);
  Claims.push_back(std::move(claimed));
  return true;
}

std::string WritingPlace(const std::string& path) {
  std::lock_guard lock(ClaimsMutex);
  const Claimed* claimed = Find(path);
  return claimed != nullptr && !claimed->temporary.empty() ? claimed->temporary : path;
}

bool PutClaimedOutputsInPlace(std::string& error) {
  std::lock_guard lock(ClaimsMutex);
  for (Claimed& claimed : Claims) {
    if (claimed.temporary.empty()) continue;
    if (rename(claimed.temporary.c_str(), claimed.place.c_str()) != 0) {
      error = "cannot put " + Quoted(claimed.path) + " in its place: " + std::strerror(errno);
      return false;
    }
    claimed.temporary.clear();
    claimed.made = false;  // what stands there now is the recording
  }
  return true;
}

void RelockClaimedOutput(const std::string& path) {
  std::lock_guard lock(ClaimsMutex);
  Claimed* claimed = Find(path);
  if (claimed == nullptr) return;
  const int handle = open(claimed->place.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) return;
  if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    close(handle);
    return;
  }
  claimed->locks.push_back(handle);
}

void ReleaseClaimedOutputs() {
  std::lock_guard lock(ClaimsMutex);
  for (Claimed& claimed : Claims) {
    if (!claimed.temporary.empty()) unlink(claimed.temporary.c_str());
    if (StillMade(claimed)) unlink(claimed.place.c_str());
    Let(claimed);
  }
  Claims.clear();
}

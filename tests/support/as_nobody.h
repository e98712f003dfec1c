// Running a child process as the unprivileged user nobody, for the cases that root's
// powers would hide (a file it may not read, a file it may not replace).
//
// Two things stand in the way wherever the tests run. Root's login shell carries the
// supplementary group 0, and a child that only changes its user and group keeps it,
// and with it the group's rights to every root-owned file: so every group goes.
// And the build may lie where nobody cannot go (Debian's /root is mode 700), so the
// program the child runs is first copied to a folder that anyone may enter.
#pragma once
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_folder.h"

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// In a forked child: gives up root for good, every group included. False if it could
// not (the child should end at once, not go on as root).
inline bool BecomeNobody() {
  return setgroups(0, nullptr) == 0 && setresgid(kNogroup, kNogroup, kNogroup) == 0 &&
         setresuid(kNobody, kNobody, kNobody) == 0;
}

// A copy of the program at `path` that nobody may run, made once per test process
// (before any fork) and removed with it.
inline std::string RunnableByNobody(const std::string& path) {
  namespace fs = std::filesystem;
  static TempFolder folder;
  static std::map<std::string, std::string> copies;
  auto found = copies.find(path);
  if (found != copies.end()) return found->second;
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  const fs::path copy =
      folder.path() / (std::to_string(copies.size()) + "-" + fs::path(path).filename().string());
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copies.emplace(path, copy.string()).first->second;
}

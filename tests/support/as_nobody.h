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

#include <cstdlib>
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

namespace as_nobody_detail {

inline const TempFolder& OpenFolder() {
  namespace fs = std::filesystem;
  static TempFolder folder;
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
  return folder;
}

// A sanitizer's suppressions file from the source tree is out of nobody's reach
// too, and a sanitizer that cannot read its file ends the program: the children get
// a copy (through the environment they inherit).
inline void LendSuppressions(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  for (const char* variable : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr) continue;
    std::string options = value;
    const std::string key = "suppressions=";
    const std::size_t at = options.find(key);
    if (at == std::string::npos) continue;
    const std::size_t start = at + key.size();
    const std::size_t end = options.find_first_of(": ", start);
    const std::string original = options.substr(start, end - start);
    const fs::path copy = folder / (std::string(variable) + ".supp");
    std::error_code error;
    fs::copy_file(original, copy, fs::copy_options::overwrite_existing, error);
    if (error) continue;
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    options.replace(start, original.size(), copy.string());
    setenv(variable, options.c_str(), 1);
  }
}

}  // namespace as_nobody_detail

// A copy of the program at `path` that nobody may run, made once per test process
// (before any fork) and removed with it.
inline std::string RunnableByNobody(const std::string& path) {
  namespace fs = std::filesystem;
  static std::map<std::string, std::string> copies;
  auto found = copies.find(path);
  if (found != copies.end()) return found->second;
  const TempFolder& folder = as_nobody_detail::OpenFolder();
  if (copies.empty()) as_nobody_detail::LendSuppressions(folder.path());
  const fs::path copy =
      folder.path() / (std::to_string(copies.size()) + "-" + fs::path(path).filename().string());
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copies.emplace(path, copy.string()).first->second;
}

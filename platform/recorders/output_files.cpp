/*
 * Answers questions about output paths from their text or from a stat, which follows symbolic
 * links, so a link is judged and measured by its target; no file is opened or changed.
 */
#include "recorders/output_files.h"

#include <sys/stat.h>

#include <cstddef>

#include "console/printable.h"
#include "warnings/gcc_false_positive.h"

std::string Quoted(std::string_view text) {
  // GCC 12 warns of an overlap inside std::string when a literal goes in front of a
  // temporary string (GCC bug 105651); there is none.
  GALVORINE_GCC_IGNORE_BEGIN("-Wrestrict")
  return "'" + PrintableText(text) + "'";
  GALVORINE_GCC_IGNORE_END
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t k = 0; k < ending.size(); ++k) {
    char c = tail[k];
    // Only the name is lowered, so "A.WAV" ends in ".wav", but an ending given with a capital
    // never matches.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[k]) return false;
  }
  return true;
}

std::string FolderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // For "/a.wav" the cut below would give an empty string instead of the root.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

bool CheckReplaceable(const std::string& path, std::string& error) {
  struct stat status;
  // A failed stat passes as well, so a path with nothing there yet is accepted.
  if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    error = Quoted(path) + " exists and is not a regular file; it is left alone";
    return false;
  }
  return true;
}

long long FileBytes(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : 0;
}

#include "recorders/video_kind.h"

#include <cstddef>

namespace {

struct KindName {
  VideoKind kind;
  std::string_view ending;
};

constexpr KindName kNames[] = {
    {VideoKind::kMp4, ".mp4"},
    {VideoKind::kMkv, ".mkv"},
    {VideoKind::kWebm, ".webm"},
};

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (name.size() < ending.size()) return false;
  std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t k = 0; k < ending.size(); ++k) {
    char c = tail[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[k]) return false;
  }
  return true;
}

}  // namespace

std::optional<VideoKind> VideoKindOf(std::string_view path) {
  for (const KindName& name : kNames) {
    if (EndsWithIgnoringCase(path, name.ending)) return name.kind;
  }
  return std::nullopt;
}

#include "recorders/video_kind.h"

#include "recorders/output_files.h"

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

}  // namespace

std::optional<VideoKind> VideoKindOf(std::string_view path) {
  for (const KindName& name : kNames) {
    if (EndsWithIgnoringCase(path, name.ending)) return name.kind;
  }
  return std::nullopt;
}

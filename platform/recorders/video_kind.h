// The kinds of video a recording writes, told apart by the file's name.
#pragma once
#include <optional>
#include <string_view>

enum class VideoKind { kMp4, kMkv, kWebm };

// By the file name's ending (.mp4, .mkv, .webm), in any case: nothing for other names.
std::optional<VideoKind> VideoKindOf(std::string_view path);

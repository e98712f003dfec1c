#include "hosts/window_overlay.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "hosts/host_keys.h"
#include "machine/characters.h"

namespace {

constexpr int kGlyphSize = 8;
// A line of text is its glyph and a gap of two font pixels; a box holds its text
// four font pixels in from its edge, and stands that far in from the picture's.
constexpr int kLineHeight = 10;
constexpr int kPadding = 4;
// The font is enlarged by a whole number, one step for every 300 rows of the
// picture (three in full screen at 1080 rows), so that it reads at any size
// without looking like the demo's own text.
constexpr int kRowsPerFontStep = 300;
constexpr int kLargestFontStep = 4;
// An effect shorter than this beside its key would be a ragged column of a word or
// two a line; it goes under its key instead.
constexpr int kLeastEffectColumns = 20;
// The key help takes the largest font that leaves its effects this many columns
// beside their keys, so that few of them wrap; a smaller picture wraps them more.
constexpr int kRoomyEffectColumns = 40;

// The colors of the PC's text modes: the blue of their help screens.
constexpr std::uint32_t kBoxColor = 0x0000AAu;      // blue
constexpr std::uint32_t kEdgeColor = 0x5555FFu;     // light blue
constexpr std::uint32_t kTextColor = 0xFFFFFFu;     // white
constexpr std::uint32_t kHeadingColor = 0xFFFF55u;  // yellow
constexpr std::uint32_t kRecordColor = 0xFF5555u;   // light red

// Code page 437 glyphs of the marks and the volume's bar.
constexpr char kPauseGlyph = '\xBA';   // a double vertical bar
constexpr char kRecordGlyph = '\xFE';  // a small square
constexpr char kFullBlock = '\xDB';    // a level's step that is on
constexpr char kLightShade = '\xB0';   // and one that is off
constexpr int kVolumeSteps = 10;

struct Target {
  std::uint32_t* pixels;
  int pitch;
  PictureArea clip;  // within the picture
};

struct Line {
  std::string text;
  std::uint32_t color;
};

void Fill(const Target& target, int x, int y, int width, int height, std::uint32_t color) {
  const int left = std::max(x, target.clip.x);
  const int top = std::max(y, target.clip.y);
  const int right = std::min(x + width, target.clip.x + target.clip.width);
  const int bottom = std::min(y + height, target.clip.y + target.clip.height);
  if (left >= right) return;
  for (int row = top; row < bottom; ++row) {
    std::uint32_t* line = target.pixels + static_cast<std::ptrdiff_t>(row) * target.pitch;
    std::fill(line + left, line + right, color);
  }
}

void DrawText(const Target& target, std::string_view text, int x, int y, int scale,
              std::uint32_t color) {
  for (const char c : text) {
    const Glyph& glyph = FontGlyph(static_cast<std::uint8_t>(c));
    for (int row = 0; row < kGlyphSize; ++row) {
      for (int bit = 0; bit < kGlyphSize; ++bit) {
        if ((glyph[row] & (0x80 >> bit)) != 0) {
          Fill(target, x + bit * scale, y + row * scale, scale, scale, color);
        }
      }
    }
    x += kGlyphSize * scale;
  }
}

int BoxWidth(std::span<const Line> lines, int scale) {
  std::size_t longest = 0;
  for (const Line& line : lines) longest = std::max(longest, line.text.size());
  return (static_cast<int>(longest) * kGlyphSize + 2 * kPadding) * scale;
}

int BoxHeight(std::size_t lines, int scale) {
  if (lines == 0) return 0;
  return (static_cast<int>(lines) * kLineHeight - (kLineHeight - kGlyphSize) + 2 * kPadding) *
         scale;
}

// A box with `lines` in it, its top left at (x, y): a one-font-pixel edge round a
// filled inside. Returns where it stands.
PictureArea DrawBox(const Target& target, std::span<const Line> lines, int x, int y, int scale) {
  const int width = BoxWidth(lines, scale);
  const int height = BoxHeight(lines.size(), scale);
  Fill(target, x, y, width, height, kEdgeColor);
  Fill(target, x + scale, y + scale, width - 2 * scale, height - 2 * scale, kBoxColor);
  int top = y + kPadding * scale;
  for (const Line& line : lines) {
    DrawText(target, line.text, x + kPadding * scale, top, scale, line.color);
    top += kLineHeight * scale;
  }
  return {x, y, width, height};
}

PictureArea Union(PictureArea a, PictureArea b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int left = std::min(a.x, b.x);
  const int top = std::min(a.y, b.y);
  const int right = std::max(a.x + a.width, b.x + b.width);
  const int bottom = std::max(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

PictureArea Intersect(PictureArea a, PictureArea b) {
  const int left = std::max(a.x, b.x);
  const int top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {0, 0, 0, 0};
  return {left, top, right - left, bottom - top};
}

// `text` broken at spaces into lines of at most `width` characters (a word longer
// than that cut).
std::vector<std::string> Wrap(std::string_view text, int width) {
  const std::size_t most = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(' '), text.size());
    std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    while (word.size() > most) {
      if (!line.empty()) lines.push_back(std::move(line));
      line.clear();
      lines.emplace_back(word.substr(0, most));
      word.remove_prefix(most);
    }
    if (!line.empty() && line.size() + 1 + word.size() > most) {
      lines.push_back(std::move(line));
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

// Where the effects stand beside their keys: two columns right of the longest keys.
int EffectColumn() {
  std::size_t keyWidth = 0;
  for (auto table : {DemoKeysHelp(), HostKeysHelp()}) {
    for (const KeyHelp& key : table)
      keyWidth = std::max(keyWidth, std::string_view(key.keys).size());
  }
  return static_cast<int>(keyWidth) + 2;
}

std::vector<Line> HelpLines(int columns) {
  columns = std::max(columns, 1);
  const int besideAt = EffectColumn();
  const bool beside = columns - besideAt >= kLeastEffectColumns;
  const int indent = beside ? besideAt : 2;
  std::vector<Line> lines;
  const auto group = [&](const char* heading, std::span<const KeyHelp> keys) {
    lines.push_back({heading, kHeadingColor});
    for (const KeyHelp& key : keys) {
      std::string first = key.keys;
      if (!beside) {
        lines.push_back({first, kTextColor});
        first.clear();
      }
      first.resize(static_cast<std::size_t>(indent), ' ');
      bool firstLine = true;
      for (std::string& part : Wrap(key.effect, columns - indent)) {
        std::string text = firstLine ? first : std::string(static_cast<std::size_t>(indent), ' ');
        lines.push_back({text + part, kTextColor});
        firstLine = false;
      }
    }
  };
  group("Keys of the demo", DemoKeysHelp());
  lines.push_back({"", kTextColor});
  group("Keys of the window", HostKeysHelp());
  // A box narrower than the key column still keeps within it.
  for (Line& line : lines) {
    if (line.text.size() > static_cast<std::size_t>(columns)) {
      line.text.resize(static_cast<std::size_t>(columns));
    }
  }
  return lines;
}

// The key help in the middle of the picture, in the largest font that lets all of
// it fit with room for its effects (or the least, wrapped to the picture's width),
// cut at the bottom when the picture is too small even for that.
PictureArea DrawKeyHelp(const Target& target, int width, int height, int largestScale) {
  for (int scale = largestScale; scale >= 1; --scale) {
    const int margin = kPadding * scale;
    const int columns = (width - 2 * margin - 2 * kPadding * scale) / (kGlyphSize * scale);
    std::vector<Line> lines = HelpLines(columns);
    const int room = height - 2 * margin;
    const bool roomy = columns - EffectColumn() >= kRoomyEffectColumns;
    if (BoxHeight(lines.size(), scale) > room || !roomy) {
      if (scale > 1) continue;
      while (lines.size() > 1 && BoxHeight(lines.size(), scale) > room) lines.pop_back();
    }
    const int x = std::max(0, (width - BoxWidth(lines, scale)) / 2);
    const int y = std::max(0, (height - BoxHeight(lines.size(), scale)) / 2);
    return DrawBox(target, lines, x, y, scale);
  }
  return {0, 0, 0, 0};
}

}  // namespace

PictureArea DrawOverlay(const OverlayContent& content, std::uint32_t* pixels, int pitch, int width,
                        int height, PictureArea clip) {
  if (content.Empty() || width <= 0 || height <= 0) return {0, 0, 0, 0};
  const Target target = {pixels, pitch, Intersect(clip, {0, 0, width, height})};
  if (target.clip.Empty()) return {0, 0, 0, 0};
  const int scale = std::clamp(height / kRowsPerFontStep, 1, kLargestFontStep);
  const int margin = kPadding * scale;
  PictureArea covered{0, 0, 0, 0};
  if (!content.notice.empty()) {
    const Line line[] = {{content.notice, kTextColor}};
    covered = Union(covered, DrawBox(target, line, margin, margin, scale));
  }
  // The marks from the right: pause outermost, the recording beside it.
  int right = width - margin;
  if (content.paused) {
    const Line line[] = {{std::string(1, kPauseGlyph), kTextColor}};
    right -= BoxWidth(line, scale);
    covered = Union(covered, DrawBox(target, line, right, margin, scale));
    right -= margin;
  }
  if (content.recording) {
    const Line line[] = {{std::string(1, kRecordGlyph) + "REC", kRecordColor}};
    right -= BoxWidth(line, scale);
    covered = Union(covered, DrawBox(target, line, right, margin, scale));
  }
  if (content.keyHelp) covered = Union(covered, DrawKeyHelp(target, width, height, scale));
  return Intersect(covered, target.clip);
}

std::vector<std::string> KeyHelpLines(int columns) {
  std::vector<std::string> lines;
  for (Line& line : HelpLines(columns)) lines.push_back(std::move(line.text));
  return lines;
}

std::string VolumeNotice(int percent) {
  percent = std::clamp(percent, 0, 100);
  const int on = (percent * kVolumeSteps + 50) / 100;
  std::string notice = "volume " + std::to_string(percent) + "% ";
  notice.append(static_cast<std::size_t>(on), kFullBlock);
  notice.append(static_cast<std::size_t>(kVolumeSteps - on), kLightShade);
  return notice;
}

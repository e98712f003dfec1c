#include "model/model_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "logo/logo.h"
#include "toolcommon/tool_text.h"
#include "warnings/gcc_false_positive.h"

namespace {

constexpr std::string_view kTitle = "GALVORINE";
constexpr int kFirstCellLeft = -110;
constexpr int kCellWidth = 20;
constexpr int kNarrowCellWidth = 10;  // the I
constexpr int kCellGap = 5;
constexpr int kTop = -10;
constexpr int kBottom = 10;
constexpr int kGrid = 5;
constexpr int kFrontZ = 5;
constexpr int kBackZ = -5;

[[noreturn]] void Fail(std::string_view name, int line, const std::string& what) {
  throw ModelTextError(std::string(name) + ":" + std::to_string(line) + ": " + what);
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// Comma-separated integers, exactly count of them.
std::vector<int> Numbers(std::string_view word, std::size_t count, std::string_view name,
                         int line) {
  std::vector<int> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = word.find(',', start);
    const std::string_view part = word.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    int value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    // GCC 12 warns of an overlap inside std::string when a literal goes in front of a
    // temporary string (GCC bug 105651); there is none.
    GALVORINE_GCC_IGNORE_BEGIN("-Wrestrict")
    if (part.empty() || error != std::errc() || end != part.data() + part.size())
      Fail(name, line, "\"" + ShownWord(word) + "\" is not a point");
    GALVORINE_GCC_IGNORE_END
    values.push_back(value);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (values.size() != count)
    Fail(name, line, "\"" + ShownWord(word) + "\" needs " + std::to_string(count) + " coordinates");
  return values;
}

std::string PointText(FacePoint p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

void CheckPath(const FacePath& path, Cell cell, char letter, std::string_view name) {
  const std::size_t least = path.closed ? 4 : 2;
  if (path.points.size() < least)
    Fail(name, path.line,
         std::string(path.closed ? "a loop" : "a chain") + " needs at least " +
             std::to_string(least) + " points");
  for (const FacePoint p : path.points) {
    if (p.x % kGrid != 0 || p.y % kGrid != 0)
      Fail(name, path.line, "point " + PointText(p) + " is off the 5-unit grid");
    if (p.x < cell.left || p.x > cell.right || p.y < kTop || p.y > kBottom)
      Fail(name, path.line,
           "point " + PointText(p) + " lies outside the cell of " + std::string(1, letter));
  }
  const std::size_t n = path.points.size();
  const std::size_t strokes = path.closed ? n : n - 1;
  for (std::size_t k = 0; k < strokes; ++k) {
    const FacePoint a = path.points[k];
    const FacePoint b = path.points[(k + 1) % n];
    if (a.x != b.x && a.y != b.y)
      Fail(name, path.line,
           "stroke " + PointText(a) + " to " + PointText(b) + " is not parallel to an axis");
    if (a.x == b.x && a.y == b.y)
      Fail(name, path.line, "stroke " + PointText(a) + " to itself has no length");
  }
}

void Put(std::string& text, int code) {
  text.push_back(static_cast<char>(code));
}

void PutVertex(std::string& text, int x, int y, int z) {
  Put(text, x + kVertexCodeBias);
  Put(text, y + kVertexCodeBias);
  Put(text, z + kVertexCodeBias);
}

void PutEdge(std::string& text, int from, int to) {
  Put(text, from + kEdgeCodeBias);
  Put(text, to + kEdgeCodeBias);
}

// Octal escapes have at most three digits, so a digit that follows is never taken
// into one (as it would be after a hexadecimal escape).
std::string Literal(std::string_view bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(c));
    text += escape;
  }
  return text + "\"";
}

// Lines of code, each with a trailing comment.
using CommentedLines = std::vector<std::pair<std::string, std::string>>;

// One piece as adjacent literals of whole vertices or edges, one line each, with the
// first vertex or edge of the line in a comment.
void AddPiece(CommentedLines& lines, std::string_view piece, int recordSize, int perLine,
              int firstIndex, bool last) {
  const std::size_t lineBytes = static_cast<std::size_t>(recordSize * perLine);
  for (std::size_t at = 0; at < piece.size(); at += lineBytes) {
    std::string code = "    " + Literal(piece.substr(at, lineBytes));
    if (at + lineBytes >= piece.size()) code += last ? "sv" : "sv,";
    lines.emplace_back(std::move(code),
                       std::string("// ") + (recordSize == 3 ? "vertex " : "edge ") +
                           std::to_string(firstIndex + static_cast<int>(at) / recordSize));
  }
}

// The comments in one column, two spaces after the longest line, as clang-format
// lays them out, so that formatting the generated file leaves it unchanged.
std::string Aligned(const CommentedLines& lines) {
  std::size_t width = 0;
  for (const auto& line : lines) width = std::max(width, line.first.size());
  std::string text;
  for (const auto& [code, comment] : lines) {
    text += code;
    text.append(width + 2 - code.size(), ' ');
    text += comment;
    text += '\n';
  }
  return text;
}

std::string CountText(int slots, std::string_view edges) {
  return "the letters make " + std::to_string(slots) + " vertex slots and " +
         std::to_string(edges.size() / 2) + " edges; the tables hold " +
         std::to_string(VertexCount) + " and " + std::to_string(EdgeCount);
}

}  // namespace

Cell LetterCell(char letter) {
  int left = kFirstCellLeft;
  for (const char c : kTitle) {
    const int width = c == 'I' ? kNarrowCellWidth : kCellWidth;
    if (c == letter) return {left, left + width};
    left += width + kCellGap;
  }
  throw ModelTextError("no letter " + ShownWord(std::string_view(&letter, 1)) + " in " +
                       std::string(kTitle));
}

ModelText ParseModelText(std::string_view text, std::string_view name) {
  text = WithoutByteOrderMark(text);
  ModelText model;
  bool spareSeen = false;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    const auto words = Words(line);
    if (words.empty()) continue;

    const std::string_view keyword = words[0];
    if (keyword == "run") {
      if (words.size() != 2 || words[1].size() != 1)
        Fail(name, lineNumber, "\"run\" takes one letter");
      try {
        LetterCell(words[1][0]);
      } catch (const ModelTextError& e) {
        Fail(name, lineNumber, e.what());
      }
      model.runs.push_back({words[1][0], {}, lineNumber});
    } else if (keyword == "loop" || keyword == "chain") {
      if (model.runs.empty()) Fail(name, lineNumber, "a path before the first \"run\"");
      FacePath path{keyword == "loop", {}, lineNumber};
      for (std::size_t k = 1; k < words.size(); ++k) {
        const auto xy = Numbers(words[k], 2, name, lineNumber);
        path.points.push_back({xy[0], xy[1]});
      }
      model.runs.back().paths.push_back(std::move(path));
    } else if (keyword == "spare") {
      if (spareSeen) Fail(name, lineNumber, "a second \"spare\"");
      if (words.size() != 2) Fail(name, lineNumber, "\"spare\" takes one point x,y,z");
      const auto xyz = Numbers(words[1], 3, name, lineNumber);
      for (const int v : xyz)
        if (v < -kVertexCodeBias || v > 255 - kVertexCodeBias)
          Fail(name, lineNumber, "the spare vertex lies outside -128 to 127");
      model.spareX = xyz[0];
      model.spareY = xyz[1];
      model.spareZ = xyz[2];
      model.spareLine = lineNumber;
      spareSeen = true;
    } else {
      Fail(name, lineNumber, "unknown word \"" + ShownWord(keyword) + "\"");
    }
  }
  if (!spareSeen) Fail(name, lineNumber, "no \"spare\" vertex");
  return model;
}

EncodedModel EncodeModel(const ModelText& model, std::string_view name) {
  EncodedModel encoded;
  int slots = 0;
  for (const LetterRun& run : model.runs) {
    if (run.paths.empty()) Fail(name, run.line, "a run without points");
    const Cell cell = LetterCell(run.letter);
    std::vector<FacePoint> points;
    std::vector<std::pair<int, int>> strokes;
    for (const FacePath& path : run.paths) {
      CheckPath(path, cell, run.letter, name);
      const int first = static_cast<int>(points.size());
      const int n = static_cast<int>(path.points.size());
      points.insert(points.end(), path.points.begin(), path.points.end());
      for (int k = 0; k + 1 < n; ++k) strokes.emplace_back(first + k, first + k + 1);
      if (path.closed) strokes.emplace_back(first + n - 1, first);
    }
    const int n = static_cast<int>(points.size());
    for (const FacePoint p : points) PutVertex(encoded.vertices, p.x, p.y, kFrontZ);
    for (const FacePoint p : points) PutVertex(encoded.vertices, p.x, p.y, kBackZ);
    for (const auto& [a, b] : strokes) PutEdge(encoded.edges, slots + a, slots + b);
    for (const auto& [a, b] : strokes) PutEdge(encoded.edges, slots + n + a, slots + n + b);
    for (int k = 0; k < n; ++k) PutEdge(encoded.edges, slots + k, slots + n + k);
    slots += 2 * n;
    // Too many is told at the run that goes past the tables (the spare takes a slot).
    if (slots + 1 > VertexCount || static_cast<int>(encoded.edges.size() / 2) > EdgeCount)
      Fail(name, run.line, CountText(slots + 1, encoded.edges));
  }
  PutVertex(encoded.vertices, model.spareX, model.spareY, model.spareZ);
  ++slots;

  for (const char letter : kTitle) {
    bool found = false;
    for (const LetterRun& run : model.runs) found = found || run.letter == letter;
    if (!found) throw ModelTextError(std::string(name) + ": no run draws the " + letter);
  }
  // Too few at the spare vertex, the last slot.
  if (slots != VertexCount || static_cast<int>(encoded.edges.size() / 2) != EdgeCount)
    Fail(name, model.spareLine, CountText(slots, encoded.edges));
  return encoded;
}

std::string GenerateModelSource(const EncodedModel& encoded) {
  const std::size_t vertexSplit = 3 * kVertexPieceSplit;
  const std::size_t edgeSplit = 2 * kEdgePieceSplit;
  const std::string_view v = encoded.vertices;
  const std::string_view e = encoded.edges;

  std::string source =
      "// The logo's model as stored in the program: vertex slots as x, y, z plus 128 and\n"
      "// edges as their two slots plus 35, one byte per number, each string in two pieces.\n"
      "// Generated from tools/model/letters.txt by galvorine-model; do not edit by hand:\n"
      "//   galvorine-model tools/model/letters.txt logo/model_data.cpp\n"
      "#include \"logo/logo.h\"\n"
      "\n"
      "using namespace std::string_view_literals;\n"
      "\n"
      "const std::array<std::string_view, 2> VertexPieces = {\n";
  CommentedLines vertexLines;
  AddPiece(vertexLines, v.substr(0, vertexSplit), 3, 6, 0, false);
  AddPiece(vertexLines, v.substr(vertexSplit), 3, 6, kVertexPieceSplit, true);
  source += Aligned(vertexLines);
  source += "};\n\nconst std::array<std::string_view, 2> EdgePieces = {\n";
  CommentedLines edgeLines;
  AddPiece(edgeLines, e.substr(0, edgeSplit), 2, 9, 0, false);
  AddPiece(edgeLines, e.substr(edgeSplit), 2, 9, kEdgePieceSplit, true);
  source += Aligned(edgeLines);
  source += "};\n";
  return source;
}

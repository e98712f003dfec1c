// The logo's readable form (tools/model/letters.txt) and its encoding into the two
// strings the demo decodes.
//
// The text is a sequence of runs, one per letter (a letter may have a second run):
//   run G                 a run of vertex slots for the letter G
//   loop x,y x,y ...      a closed outline: strokes between neighbours, last to first
//   chain x,y x,y ...     an open chain (notch, slit or free stroke): neighbours only
//   spare x,y,z           the vertex of the last slot, named by no edge
// Points are front-face model coordinates; each path has points of its own. A run
// takes its front points (z = 5) in order of appearance, then their back twins
// (z = -5); its edges are the front strokes, the back strokes, then one depth edge
// per point. '#' starts a comment.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct FacePoint {
  int x = 0;
  int y = 0;
};

struct FacePath {
  bool closed = false;
  std::vector<FacePoint> points;
  int line = 0;  // where it stands in the text, for messages
};

struct LetterRun {
  char letter = 0;
  std::vector<FacePath> paths;
  int line = 0;
};

struct ModelText {
  std::vector<LetterRun> runs;
  int spareX = 0, spareY = 0, spareZ = 0;
  int spareLine = 0;
};

struct EncodedModel {
  std::string vertices;  // three characters per vertex slot
  std::string edges;     // two characters per edge
};

// A fault in the text or in the model it describes, as "NAME:LINE: what".
class ModelTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The left and right x of a letter's cell in the row GALVORINE.
struct Cell {
  int left = 0;
  int right = 0;
};
// Throws ModelTextError for a letter not in the title.
Cell LetterCell(char letter);

// Reads the text; name labels the messages.
ModelText ParseModelText(std::string_view text, std::string_view name);
// Checks the letters' style (grid, cells, axis-parallel strokes) and the table
// sizes, and encodes. Throws ModelTextError.
EncodedModel EncodeModel(const ModelText& model, std::string_view name);
// The C++ source that holds the pieces byte for byte.
std::string GenerateModelSource(const EncodedModel& encoded);

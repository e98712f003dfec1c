// The built-in model: that its stored pieces are what the model tool makes of the
// readable letters, that its shape keeps to the letter style, and that the tool
// refuses letters that break it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "logo/logo.h"
#include "model/model_text.h"

namespace {

// Checks the stored model from two sides. The readable letters are parsed and encoded afresh and
// compared with the committed pieces and source, and the decoded tables are tested for the
// geometry the letters must have. The last tests feed small texts through the same parse and
// encode steps and expect a ModelTextError with a telling message.
std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(GALVORINE_SOURCE_DIR) + "/" + relative, std::ios::binary);
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value; a missing file
  // is reported and then read as empty text.
  EXPECT_TRUE(in) << relative;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

EncodedModel EncodedLetters() {
  return EncodeModel(ParseModelText(ReadSource("tools/model/letters.txt"), "letters.txt"),
                     "letters.txt");
}

TEST(StoredModelTest, PiecesAreTheToolsEncodingOfTheLetters) {
  const EncodedModel encoded = EncodedLetters();
  EXPECT_EQ(std::string(VertexPieces[0]) + std::string(VertexPieces[1]), encoded.vertices);
  EXPECT_EQ(std::string(EdgePieces[0]) + std::string(EdgePieces[1]), encoded.edges);
  EXPECT_EQ(VertexPieces[0].size(), 3u * kVertexPieceSplit);
  EXPECT_EQ(EdgePieces[0].size(), 2u * kEdgePieceSplit);
}

TEST(StoredModelTest, CommittedSourceIsTheToolsOutput) {
  EXPECT_EQ(ReadSource("logo/model_data.cpp"), GenerateModelSource(EncodedLetters()))
      << "run: galvorine-model tools/model/letters.txt logo/model_data.cpp";
}

// The letter cells, left to right, as x ranges.
const std::pair<int, int> kCells[] = {{-110, -90}, {-85, -65}, {-60, -40}, {-35, -15}, {-10, 10},
                                      {15, 35},    {40, 50},   {55, 75},   {80, 100}};

// Both ends of a cell belong to it; an x in a gap, such as -88 between the first two cells, gives
// -1.
int CellOf(int x) {
  for (int c = 0; c < 9; ++c)
    if (x >= kCells[c].first && x <= kCells[c].second) return c;
  return -1;
}

class ShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLogo();
    DecodeModel();
  }
};

TEST_F(ShapeTest, EveryPointLiesOnTheGridInItsLettersCell) {
  std::set<int> cellsUsed;
  // Stops before the last slot, the spare, whose -1 and 1 are off the grid.
  for (int i = 0; i < VertexCount - 1; ++i) {
    SCOPED_TRACE(testing::Message() << "vertex " << i);
    // The remainder takes the sign of x, but it is 0 for multiples of 5 on either side: -110
    // passes, -3 leaves -3.
    EXPECT_EQ(ModelX[i] % 5, 0);
    EXPECT_EQ(ModelY[i] % 5, 0);
    EXPECT_TRUE(ModelY[i] >= -10 && ModelY[i] <= 10);
    EXPECT_TRUE(ModelZ[i] == 5 || ModelZ[i] == -5);
    EXPECT_NE(CellOf(ModelX[i]), -1);
    cellsUsed.insert(CellOf(ModelX[i]));
  }
  EXPECT_EQ(cellsUsed.size(), 9u) << "every letter has points";
}

// The edges are face strokes (parallel to x or y, within one face of one letter) or
// depth edges from a front point to its back twin; each point has one depth edge,
// and the back face repeats every front stroke between the twins.
TEST_F(ShapeTest, FacesAreAxisParallelAndDepthEdgesPairTwins) {
  std::map<int, int> twin;
  std::set<std::pair<int, int>> front, back;
  for (int i = 0; i < EdgeCount; ++i) {
    SCOPED_TRACE(testing::Message() << "edge " << i);
    const int a = EdgeFrom[i], b = EdgeTo[i];
    // Must stop the test on failure, since a and b index the tables next. The upper bound also
    // shuts out the spare slot.
    ASSERT_TRUE(a >= 0 && a < VertexCount - 1 && b >= 0 && b < VertexCount - 1);
    const bool sameXY = ModelX[a] == ModelX[b] && ModelY[a] == ModelY[b];
    if (sameXY) {
      ASSERT_EQ(ModelZ[a], 5) << "a depth edge runs from the front";
      ASSERT_EQ(ModelZ[b], -5);
      // The front point is the key, so emplace refuses a second depth edge from the same point.
      EXPECT_TRUE(twin.emplace(a, b).second) << "second depth edge of " << a;
      continue;
    }
    EXPECT_EQ(ModelZ[a], ModelZ[b]);
    EXPECT_TRUE(ModelX[a] == ModelX[b] || ModelY[a] == ModelY[b]) << "diagonal stroke";
    EXPECT_EQ(CellOf(ModelX[a]), CellOf(ModelX[b])) << "stroke between letters";
    (ModelZ[a] == 5 ? front : back).insert({a, b});
  }
  // 62 front points and their 62 twins fill 124 slots, which with the spare makes 125.
  EXPECT_EQ(twin.size(), 62u);
  std::set<int> backs;
  for (const auto& [a, b] : twin) backs.insert(b);
  EXPECT_EQ(backs.size(), 62u) << "two front points share a twin";
  // 50 front strokes, 50 back strokes and 62 depth edges make up all 162 edges. The sets drop
  // duplicates, so a stroke stored twice would lower a count.
  EXPECT_EQ(front.size(), 50u);
  EXPECT_EQ(back.size(), 50u);
  for (const auto& [a, b] : front) {
    // Checked first because twin[a] would insert slot 0 for a point without a twin.
    ASSERT_TRUE(twin.count(a) && twin.count(b));
    // The pair is ordered, so the back stroke must also run in the same direction as the front
    // one.
    EXPECT_TRUE(back.count({twin[a], twin[b]})) << "front stroke " << a << "-" << b;
  }
}

// The pieces of a table as the generated source spells them: the octal-escaped
// literals of the lines between "NAME = {" and "};", each piece ended by "sv".
std::vector<std::string> PiecesInSource(const std::string& source, const std::string& name) {
  std::vector<std::string> pieces(1);
  std::istringstream lines(source.substr(source.find(name + " = {")));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line) && line != "};") {
    const std::size_t open = line.find('"'), close = line.rfind('"');
    for (std::size_t k = open + 1; k + 4 <= close; k += 4)  // \ooo each
      pieces.back() += static_cast<char>(std::stoi(line.substr(k + 1, 3), nullptr, 8));
    if (line.compare(close + 1, 2, "sv") == 0) pieces.emplace_back();
  }
  pieces.pop_back();
  return pieces;
}

// Pieces that fill their last line exactly, or leave one record on it, are written
// out whole and closed.
TEST(ModelTextTest, GeneratedSourceHoldsPiecesOfAnyLength) {
  struct Case {
    std::size_t vertexTail, edgeTail;  // the second pieces' lengths
  };
  // A line holds six vertices (18 characters) or nine edges (18 characters).
  for (const Case c : {Case{126, 72}, Case{129, 74}, Case{3, 2}, Case{18, 18}}) {
    SCOPED_TRACE(testing::Message() << c.vertexTail << " and " << c.edgeTail);
    EncodedModel model;
    for (std::size_t k = 0; k < 3 * kVertexPieceSplit + c.vertexTail; ++k)
      model.vertices += static_cast<char>(k * 7 % 256);
    for (std::size_t k = 0; k < 2 * kEdgePieceSplit + c.edgeTail; ++k)
      model.edges += static_cast<char>(k * 5 % 256);
    const std::string source = GenerateModelSource(model);
    EXPECT_EQ(PiecesInSource(source, "VertexPieces"),
              (std::vector<std::string>{model.vertices.substr(0, 3 * kVertexPieceSplit),
                                        model.vertices.substr(3 * kVertexPieceSplit)}))
        << source;
    EXPECT_EQ(PiecesInSource(source, "EdgePieces"),
              (std::vector<std::string>{model.edges.substr(0, 2 * kEdgePieceSplit),
                                        model.edges.substr(2 * kEdgePieceSplit)}))
        << source;
  }
}

TEST(ModelTextTest, RefusesLettersThatBreakTheStyle) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"run G\nchain -110,-10 -110,3\nspare 0,0,0\n", "off the 5-unit grid"},
      {"run G\nchain -108,-10 -108,0\nspare 0,0,0\n", "off the 5-unit grid"},
      {"run A\nchain -90,-10 -85,-10\nspare 0,0,0\n", "outside the cell of A"},
      {"run I\nchain 40,-10 40,15\nspare 0,0,0\n", "outside the cell of I"},
      {"run O\nchain -10,-10 10,10\nspare 0,0,0\n", "not parallel to an axis"},
      {"run O\nloop -10,-10 10,-10 10,10 -5,10\nspare 0,0,0\n", "not parallel to an axis"},
      {"run O\nchain 0,0 0,0\nspare 0,0,0\n", "has no length"},
      {"run O\nloop 0,0 0,5 0,0\nspare 0,0,0\n", "at least 4 points"},
      {"run O\nchain 0,0\nspare 0,0,0\n", "at least 2 points"},
      {"run X\n", "no letter X"},
      {"chain 0,0 0,5\n", "before the first \"run\""},
      {"run O\nline 0,0 0,5\n", "unknown word \"line\""},
      {"run O\nchain 0,0 0,5x\n", "\"0,5x\" is not a point"},
      {"run O\nchain 0,0,0 0,5\n", "needs 2 coordinates"},
      {"run O\nchain 0,0 0,5\n", "no \"spare\""},
      {"spare 0,0,0\nspare 0,0,0\n", "a second \"spare\""},
      {"spare 0,200,0\n", "outside -128 to 127"},
      {"run O\nchain 0,0 0,5\nspare 0,0,0\n", "no run draws the G"},
      {"run O\nchain 0,0 0,5\x1b[2J\n", "\"0,5\\x1b[2J\" is not a point"},
      {"run \x07\n", "no letter \\x07"},
      {"\xEF\xBB\xBFrun O\nline" + std::string(100, '9') + " 0,0\n",
       "t:2: unknown word \"line" + std::string(36, '9') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      EncodeModel(ParseModelText(c.text, "t"), "t");
      ADD_FAILURE() << "accepted";
    } catch (const ModelTextError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Nine plain blocks are good letters but too few for the tables: the counts must
// change together with VertexCount and EdgeCount.
TEST(ModelTextTest, RefusesCountsOtherThanTheTables) {
  std::string text;
  for (const char letter : std::string_view("GALVORINE")) {
    const Cell cell = LetterCell(letter);
    const std::string l = std::to_string(cell.left), r = std::to_string(cell.right);
    text += "run ";
    text += letter;
    text += "\nloop " + l + ",-10 ";
    text += r + ",-10 ";
    text += r + ",10 ";
    text += l + ",10\n";
  }
  text += "spare 0,-1,1\n";
  try {
    EncodeModel(ParseModelText(text, "t"), "t");
    ADD_FAILURE() << "accepted";
  } catch (const ModelTextError& e) {
    EXPECT_STREQ(
        e.what(),
        "t:19: the letters make 73 vertex slots and 108 edges; the tables hold 125 and 162");
  }
}

}  // namespace

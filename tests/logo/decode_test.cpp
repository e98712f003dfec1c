// Decoding the model's strings: character codes to coordinates and slots, the joins
// of the pieces, the spare slot, and strings that cannot fill the tables.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "logo/logo.h"

namespace {

class DecodeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetLogo(); }
};

int Code(std::string_view piece, std::size_t position) {
  return static_cast<unsigned char>(piece[position]);
}

// Strings of exactly the needed lengths: every coordinate 0 and every edge 0 to 0.
std::string BlankVertices() {
  return std::string(3 * VertexCount, static_cast<char>(128));
}
std::string BlankEdges() {
  return std::string(2 * EdgeCount, static_cast<char>(35));
}

TEST_F(DecodeTest, VertexCodesAreTheirValuePlus128) {
  struct Case {
    int code, value;
  };
  const Case cases[] = {{0, -128}, {18, -110}, {128, 0}, {228, 100}, {255, 127}};
  std::string vertices = BlankVertices();
  for (int k = 0; k < 5; ++k)
    for (int axis = 0; axis < 3; ++axis) vertices[3 * k + axis] = static_cast<char>(cases[k].code);
  const std::string edges = BlankEdges();
  DecodeModelFrom({vertices, ""}, {edges, ""});
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(cases[k].code);
    EXPECT_EQ(ModelX[k], cases[k].value);
    EXPECT_EQ(ModelY[k], cases[k].value);
    EXPECT_EQ(ModelZ[k], cases[k].value);
  }
}

TEST_F(DecodeTest, EdgeCodesAreTheirSlotPlus35) {
  std::string edges = BlankEdges();
  edges[0] = static_cast<char>(35);
  edges[1] = static_cast<char>(158);
  edges[2] = static_cast<char>(159);  // the spare is a slot too
  edges[3] = static_cast<char>(100);
  DecodeModelFrom({BlankVertices(), ""}, {edges, ""});
  EXPECT_EQ(EdgeFrom[0], 0);
  EXPECT_EQ(EdgeTo[0], 123);
  EXPECT_EQ(EdgeFrom[1], 124);
  EXPECT_EQ(EdgeTo[1], 65);
}

// The pieces are read as one string, so the records on both sides of each split
// come from the end of the first piece and the start of the second; anything after
// the needed length is never read.
TEST_F(DecodeTest, PiecesJoinBetweenWholeRecords) {
  std::string first = BlankVertices().substr(0, 3 * kVertexPieceSplit);
  std::string second = BlankVertices().substr(3 * kVertexPieceSplit) + "\xff\xff\xff";
  first.replace(first.size() - 3, 3, "\x01\x02\x03");
  second.replace(0, 3, "\x04\x05\x06");
  std::string edgeFirst = BlankEdges().substr(0, 2 * kEdgePieceSplit);
  std::string edgeSecond = BlankEdges().substr(2 * kEdgePieceSplit) + "\xff";
  edgeFirst.replace(edgeFirst.size() - 2, 2, "\x24\x25");
  edgeSecond.replace(0, 2, "\x26\x27");
  DecodeModelFrom({first, second}, {edgeFirst, edgeSecond});

  const int split = kVertexPieceSplit;
  EXPECT_EQ((std::array{ModelX[split - 1], ModelY[split - 1], ModelZ[split - 1]}),
            (std::array<Integer, 3>{-127, -126, -125}));
  EXPECT_EQ((std::array{ModelX[split], ModelY[split], ModelZ[split]}),
            (std::array<Integer, 3>{-124, -123, -122}));
  EXPECT_EQ(ModelX[VertexCount - 1], 0);
  EXPECT_EQ((std::array{EdgeFrom[kEdgePieceSplit - 1], EdgeTo[kEdgePieceSplit - 1]}),
            (std::array<Integer, 2>{1, 2}));
  EXPECT_EQ((std::array{EdgeFrom[kEdgePieceSplit], EdgeTo[kEdgePieceSplit]}),
            (std::array<Integer, 2>{3, 4}));
  EXPECT_EQ(EdgeTo[EdgeCount - 1], 0);
}

TEST_F(DecodeTest, BuiltInPiecesSplitAtVertex81AndEdge122) {
  ASSERT_EQ(VertexPieces[0].size(), 243u);
  ASSERT_EQ(VertexPieces[1].size(), 132u);
  ASSERT_EQ(EdgePieces[0].size(), 244u);
  ASSERT_EQ(EdgePieces[1].size(), 80u);
  DecodeModel();
  EXPECT_EQ(ModelX[80], Code(VertexPieces[0], 240) - 128);
  EXPECT_EQ(ModelZ[80], Code(VertexPieces[0], 242) - 128);
  EXPECT_EQ(ModelX[81], Code(VertexPieces[1], 0) - 128);
  EXPECT_EQ(ModelZ[81], Code(VertexPieces[1], 2) - 128);
  EXPECT_EQ(EdgeFrom[121], Code(EdgePieces[0], 242) - 35);
  EXPECT_EQ(EdgeTo[121], Code(EdgePieces[0], 243) - 35);
  EXPECT_EQ(EdgeFrom[122], Code(EdgePieces[1], 0) - 35);
  EXPECT_EQ(EdgeTo[122], Code(EdgePieces[1], 1) - 35);
}

TEST_F(DecodeTest, SpareSlotHoldsItsVertexAndNoEdgeNamesIt) {
  DecodeModel();
  EXPECT_EQ(ModelX[124], 0);
  EXPECT_EQ(ModelY[124], -1);
  EXPECT_EQ(ModelZ[124], 1);
  for (int i = 0; i < EdgeCount; ++i) {
    EXPECT_NE(EdgeFrom[i], 124) << "edge " << i;
    EXPECT_NE(EdgeTo[i], 124) << "edge " << i;
  }
}

// The report is what matters here, not the exit code the platform chooses.
bool ExitedNormally(int status) {
  return WIFEXITED(status);
}

void ReportToStderr() {
  dup2(STDERR_FILENO, STDOUT_FILENO);
  std::freopen("/dev/null", "r", stdin);  // redirected: no wait for a key
}

// Strings that would be read past their end, and edges that would index past the
// vertex tables, end the program during start-up with a report.
TEST(DecodeDeathTest, StringsThatCannotFillTheTablesEndTheProgram) {
  struct Case {
    const char* what;
    std::string vertices, edges, message;
  };
  std::string slotBelow = BlankEdges();
  slotBelow[5] = static_cast<char>(34);
  std::string slotAbove = BlankEdges();
  slotAbove[2 * EdgeCount - 1] = static_cast<char>(35 + VertexCount);
  std::string firstSlotAbove = BlankEdges();
  firstSlotAbove[0] = static_cast<char>(35 + VertexCount);
  const Case cases[] = {
      {"vertices one short", BlankVertices().substr(1), BlankEdges(), "Illegal function call"},
      {"edges one short", BlankVertices(), BlankEdges().substr(1), "Illegal function call"},
      {"slot below 0", BlankVertices(), slotBelow, "Subscript out of range"},
      {"slot past the tables", BlankVertices(), slotAbove, "Subscript out of range"},
      {"first slot past the tables", BlankVertices(), firstSlotAbove, "Subscript out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          ReportToStderr();
          DecodeModelFrom({c.vertices, ""}, {c.edges, ""});
        },
        ExitedNormally, c.message + " in module GALVORINE at address 0C00:0010");
  }
}

}  // namespace

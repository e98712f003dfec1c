// The model's string encoding: one character per number, three per vertex (x, y, z
// as value + 128) and two per edge (its two slots as slot + 35), each string stored
// as two pieces that are joined before reading.
#include <string>

#include "logo/logo.h"
#include "pc/fatal.h"

namespace {

// The unsigned code of a character: codes above 127 are characters of their own.
int Code(const std::string& text, std::size_t position) {
  return static_cast<unsigned char>(text[position]);
}

}  // namespace

void DecodeModelFrom(const std::array<std::string_view, 2>& vertexPieces,
                     const std::array<std::string_view, 2>& edgePieces) {
  const std::string vertexString = std::string(vertexPieces[0]) + std::string(vertexPieces[1]);
  const std::string edgeString = std::string(edgePieces[0]) + std::string(edgePieces[1]);
  // Reading past the end of a string is the one way this can fail; it is caught
  // before any table changes, so a short string never leaves a half-filled model.
  if (vertexString.size() < 3 * VertexCount || edgeString.size() < 2 * EdgeCount)
    FatalError("Illegal function call", FaultAddress::kDecodeModel);

  std::size_t p = 0;
  for (int i = 0; i < VertexCount; ++i) {
    ModelX[i] = static_cast<Integer>(Code(vertexString, p++) - kVertexCodeBias);
    ModelY[i] = static_cast<Integer>(Code(vertexString, p++) - kVertexCodeBias);
    ModelZ[i] = static_cast<Integer>(Code(vertexString, p++) - kVertexCodeBias);
  }
  // Any code is a coordinate the arithmetic can carry, but an edge slot indexes
  // the vertex tables when it is drawn, so a slot outside them is refused here.
  p = 0;
  for (int i = 0; i < EdgeCount; ++i) {
    const int from = Code(edgeString, p++) - kEdgeCodeBias;
    const int to = Code(edgeString, p++) - kEdgeCodeBias;
    if (from < 0 || from >= VertexCount || to < 0 || to >= VertexCount)
      FatalError("Subscript out of range", FaultAddress::kDecodeModel);
    EdgeFrom[i] = static_cast<Integer>(from);
    EdgeTo[i] = static_cast<Integer>(to);
  }
}

void DecodeModel() {
  DecodeModelFrom(VertexPieces, EdgePieces);
}

// The wireframe logo: nine prism letters decoded from two strings, turned about
// x, y and z in integer fixed point, projected in perspective and drawn as lines.
#pragma once
#include <array>
#include <string_view>

#include "pc/types.h"

constexpr int VertexCount = 125;
constexpr int EdgeCount = 162;

// Each encoded string is kept as two pieces, split between whole vertices (three
// characters each) and whole edges (two characters each).
constexpr int kVertexPieceSplit = 81;  // vertices 0 to 80 in the first piece
constexpr int kEdgePieceSplit = 122;   // edges 0 to 121 in the first piece

// A character's code is the coordinate plus kVertexCodeBias, or the slot plus kEdgeCodeBias.
constexpr int kVertexCodeBias = 128;
constexpr int kEdgeCodeBias = 35;

// The encoded model, byte for byte, as two pieces each.
extern const std::array<std::string_view, 2> VertexPieces;  // 243 + 132 characters
extern const std::array<std::string_view, 2> EdgePieces;    // 244 + 80 characters

// The turn per pose, the fixed-point scale of the sines and cosines, the eye's
// distance from the plane z = 0 and the screen position of the model's origin.
constexpr Real AngleStep = 0.05f;
constexpr Real TrigScale = 200.0f;
constexpr int kTrigDivisor = static_cast<int>(TrigScale);
constexpr int ViewDistance = 800;
constexpr int CentreX = 160;
constexpr int CentreY = 80;

extern std::array<Integer, VertexCount> ModelX, ModelY, ModelZ;
extern std::array<Integer, EdgeCount> EdgeFrom, EdgeTo;
extern std::array<Integer, VertexCount> RotX, RotY, RotZ, ScreenX, ScreenY;
extern Real AngleA, AngleB, AngleC;
extern Integer SinA, CosA, SinB, CosB, SinC, CosC;

// Fills the five model tables from the built-in pieces.
void DecodeModel();
// The same from any pieces. Strings too short for the tables end the program with
// "Illegal function call"; an edge naming a slot outside the vertex tables with
// "Subscript out of range".
void DecodeModelFrom(const std::array<std::string_view, 2>& vertexPieces,
                     const std::array<std::string_view, 2>& edgePieces);
// Advances the three angles and turns slots 0 to last (at most the table's end).
void RotateModel(Integer last);
// Screen positions of slots 0 to last (at most the table's end).
void ProjectModel(Integer last);
void DrawEdges(Integer color);
// Every table and angle back to zero (tests).
void ResetLogo();

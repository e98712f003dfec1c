// The wireframe logo: nine prism letters decoded from two strings, turned about
// x, y and z in integer fixed point, projected in perspective and drawn as lines.
#pragma once
#include <array>
#include <string_view>

#include "platform/types.h"

constexpr int VertexCount = 125;
constexpr int EdgeCount = 162;

// The encoded model, byte for byte, as two pieces each.
extern const std::array<std::string_view, 2> VertexPieces;  // 243 + 132 characters
extern const std::array<std::string_view, 2> EdgePieces;    // 244 + 80 characters

extern std::array<Integer, VertexCount> ModelX, ModelY, ModelZ;
extern std::array<Integer, EdgeCount> EdgeFrom, EdgeTo;
extern std::array<Integer, VertexCount> RotX, RotY, RotZ, ScreenX, ScreenY;
extern Real AngleA, AngleB, AngleC;
extern Integer SinA, CosA, SinB, CosB, SinC, CosC;

void DecodeModel();
void RotateModel(Integer last);
void ProjectModel(Integer last);
void DrawEdges(Integer colour);
// Every table and angle back to zero (tests).
void ResetLogo();

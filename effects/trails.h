// Two layers of dots travelling right across the upper screen.
#pragma once
#include <array>

#include "pc/types.h"

extern std::array<Integer, 31> TrailA, TrailB;

void AdvanceTrails();
void EraseTrails();
void ResetTrails();  // tests

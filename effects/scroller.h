// The shaded big-font scroller along y 175 to 190; it also reads the keyboard.
#pragma once
#include <array>
#include <cstdint>

#include "platform/types.h"

extern Integer ScrollPos, ScrollColumn, ShadeStep, ShadeColor;
extern std::array<std::uint8_t, 2001 * 4> ScrollBand;

void ScrollStep();
void ResetScroller();  // tests

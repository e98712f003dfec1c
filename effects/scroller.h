// The shaded big-font scroller along y 175 to 190; it also reads the keyboard.
#pragma once
#include <array>
#include <cstdint>

#include "pc/types.h"

extern Integer ScrollPos, ScrollColumn, ShadeStep, ShadeColor;
// The band's block buffer: 2001 four-byte elements, more than the 4 + 318 x 16
// bytes one step's block takes.
constexpr int kScrollBandBytes = 2001 * 4;
extern std::array<std::uint8_t, kScrollBandBytes> ScrollBand;

void ScrollStep();
void ResetScroller();  // tests

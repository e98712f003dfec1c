// The PC's 8x8 character font, code page 437: row 0 at the top, bit 7 the leftmost pixel.
#pragma once
#include "machine/characters.h"  // FontGlyph, which the machine's face shows too

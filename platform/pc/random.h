// The random generator of the dot trails.
#pragma once
#include "pc/types.h"

void ReseedRandom(double seed);
Real NextRandom();  // evenly spread in [0, 1), never 1

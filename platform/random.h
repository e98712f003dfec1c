// The random generator of the dot trails.
#pragma once
#include <cstdint>

#include "platform/types.h"

void ReseedRandom(double seed);
Real NextRandom();  // evenly spread in [0, 1), never 1

// The top 24 of 64 random bits as a value in [0, 1): every float it gives is exact,
// and the largest is 1 - 2^-24.
Real UnitFromBits(std::uint64_t bits);

// Back to the state at program start (tests).
void ResetRandom();

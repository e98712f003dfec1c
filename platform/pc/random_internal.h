// Inside the random generator.
#pragma once
#include <cstdint>

#include "pc/types.h"

// The top 24 of 64 random bits as a value in [0, 1): every float it gives is exact,
// and the largest is 1 - 2^-24.
Real UnitFromBits(std::uint64_t bits);

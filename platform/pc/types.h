// The two number types of the demo. Every table and counter is a signed 16-bit
// Integer whose sums and products wrap at 16 bits (compute in int, then narrow:
// C++20 makes the narrowing modular, so nothing is undefined). Angles, clock
// readings and a few constants are single-precision Reals.
#pragma once
#include <cstdint>

using Integer = std::int16_t;
using Real = float;

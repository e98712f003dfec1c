// The random generator: SplitMix64. A seed is hashed through the generator's own
// mixing function, so seeds that differ in their last bit only (successive clock
// readings) start streams that have nothing in common.
#include "pc/random.h"

#include <bit>
#include <cstdint>

#include "machine/reset.h"
#include "random_internal.h"

namespace {

constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;

std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t State = 0;

}  // namespace

void ReseedRandom(double seed) {
  State = Mix(std::bit_cast<std::uint64_t>(seed) + kGoldenGamma);
}

Real UnitFromBits(std::uint64_t bits) {
  // 24 bits fill a float's significand exactly: k / 2^24 is never rounded up to 1.
  return static_cast<Real>(bits >> 40) * (1.0f / 16777216.0f);
}

Real NextRandom() {
  State += kGoldenGamma;
  return UnitFromBits(Mix(State));
}

void ResetRandom() {
  State = 0;
}

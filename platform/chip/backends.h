// The chip emulators that can stand behind the socket, all from AdPlug, behind one
// small interface: registers in, mono samples out at a chosen rate, already at the
// common output level.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

// The YM3812's own sample rate: its 3.579545 MHz clock divided by 72.
constexpr int kOplNativeRate = 49716;

// One emulated chip running at a fixed sample rate.
class OplCore {
 public:
  virtual ~OplCore() = default;
  virtual void Write(std::uint8_t reg, std::uint8_t value) = 0;
  // The next out.size() samples, in 16-bit full-scale units (not yet rounded).
  virtual void Render(std::span<float> out) = 0;
};

// "nuked", "mame", "woody" or "none" (a core that renders silence).
bool IsOplBackend(std::string_view name);
// The names, for --help.
std::string_view OplBackendNames();
std::unique_ptr<OplCore> MakeOplCore(std::string_view name, int sampleRate);

// A rendered sample as 16-bit PCM: rounded, and held at full scale beyond it.
inline std::int16_t ToPcm16(float sample) {
  return static_cast<std::int16_t>(std::clamp(std::lround(sample), -32768L, 32767L));
}

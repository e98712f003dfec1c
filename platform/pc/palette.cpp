// The 256 color registers and the DAC ports that reach them. The DAC collects red,
// green and blue of one register and commits them on the third write, then steps the
// index on, so a burst of writes fills consecutive registers.
#include <array>
#include <cstdint>

#include "vga_internal.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// The sixteen colors of the EGA, then sixteen greys.
constexpr std::array<Rgb, 16> kEgaColors = {{{0, 0, 0},
                                             {0, 0, 42},
                                             {0, 42, 0},
                                             {0, 42, 42},
                                             {42, 0, 0},
                                             {42, 0, 42},
                                             {42, 21, 0},
                                             {42, 42, 42},
                                             {21, 21, 21},
                                             {21, 21, 63},
                                             {21, 63, 21},
                                             {21, 63, 63},
                                             {63, 21, 21},
                                             {63, 21, 63},
                                             {63, 63, 21},
                                             {63, 63, 63}}};
constexpr std::array<std::uint8_t, 16> kGreys = {0,  5,  8,  11, 14, 17, 20, 24,
                                                 28, 32, 36, 40, 45, 50, 56, 63};

// Then nine blocks of 24 hues: high, medium and low intensity, each in high, medium
// and low saturation. A block is made of five levels from its darkest to its
// brightest component.
constexpr std::array<std::array<std::uint8_t, 5>, 9> kHueLevels = {{{0, 16, 31, 47, 63},
                                                                    {31, 39, 47, 55, 63},
                                                                    {45, 49, 54, 58, 63},
                                                                    {0, 7, 14, 21, 28},
                                                                    {14, 17, 21, 24, 28},
                                                                    {20, 22, 24, 26, 28},
                                                                    {0, 4, 8, 12, 16},
                                                                    {8, 10, 12, 14, 16},
                                                                    {11, 12, 13, 15, 16}}};
constexpr int kHues = 24;

// The hue wheel runs blue, magenta, red, yellow, green, cyan and back; each
// component rises over four hues, stays full for eight, falls over four and stays
// off for eight. Red leads, green follows eight hues later, blue eight earlier.
constexpr int WheelLevel(int hue) {
  hue = (hue % kHues + kHues) % kHues;
  if (hue < 4) return hue;
  if (hue < 12) return 4;
  if (hue < 16) return 16 - hue;
  return 0;
}

constexpr PaletteMemory MakeDefaultPalette() {
  PaletteMemory palette{};
  auto set = [&palette](int index, int r, int g, int b) {
    palette[index * 3] = static_cast<std::uint8_t>(r);
    palette[index * 3 + 1] = static_cast<std::uint8_t>(g);
    palette[index * 3 + 2] = static_cast<std::uint8_t>(b);
  };
  for (int i = 0; i < 16; ++i) set(i, kEgaColors[i][0], kEgaColors[i][1], kEgaColors[i][2]);
  for (int i = 0; i < 16; ++i) set(16 + i, kGreys[i], kGreys[i], kGreys[i]);
  for (int block = 0; block < 9; ++block) {
    const auto& level = kHueLevels[block];
    for (int hue = 0; hue < kHues; ++hue) {
      set(32 + block * kHues + hue, level[WheelLevel(hue)], level[WheelLevel(hue - 8)],
          level[WheelLevel(hue + 8)]);
    }
  }
  // 248 to 255 stay black.
  return palette;
}

constexpr PaletteMemory kDefaultPalette = MakeDefaultPalette();

struct DacChip {
  PaletteMemory registers{};
  std::uint8_t writeIndex = 0;
  std::uint8_t readIndex = 0;
  int writeComponent = 0;
  int readComponent = 0;
  bool reading = false;  // which index was set last, as the DAC state port tells
  Rgb pending{};
};

DacChip Dac;

}  // namespace

const PaletteMemory& PaletteRegisters() {
  return Dac.registers;
}

void LoadDefaultPalette() {
  Dac.registers = kDefaultPalette;
}

void ResetDac() {
  Dac = DacChip{};
}

void DacSetWriteIndex(std::uint8_t index) {
  Dac.writeIndex = index;
  Dac.writeComponent = 0;
  Dac.reading = false;
}

void DacSetReadIndex(std::uint8_t index) {
  Dac.readIndex = index;
  Dac.readComponent = 0;
  Dac.reading = true;
}

void DacWriteData(std::uint8_t value) {
  Dac.pending[Dac.writeComponent] = value & 0x3F;  // six bits per component
  if (++Dac.writeComponent < 3) return;
  Dac.writeComponent = 0;
  for (int c = 0; c < 3; ++c) Dac.registers[Dac.writeIndex * 3 + c] = Dac.pending[c];
  ++Dac.writeIndex;  // wraps from 255 to 0 like the DAC's 8-bit counter
}

std::uint8_t DacReadData() {
  const std::uint8_t value = Dac.registers[Dac.readIndex * 3 + Dac.readComponent];
  if (++Dac.readComponent == 3) {
    Dac.readComponent = 0;
    ++Dac.readIndex;
  }
  return value;
}

std::uint8_t DacState() {
  return Dac.reading ? 0x03 : 0x00;
}

std::uint8_t DacWriteIndex() {
  return Dac.writeIndex;
}

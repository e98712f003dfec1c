// The PC's I/O ports as the demo sees them. Two devices answer:
//   3C8h (write: DAC index), 3C9h (read/write: DAC data, red, green, blue in turn),
//   3C7h (write: DAC index for reading back), on the VGA;
//   388h (write: FM chip address, read: FM chip status), 389h (write: FM chip data),
//   on the FM card in an expansion slot.
// Any other port reads as an empty bus (FFh) and ignores writes.
#pragma once
#include <cstdint>

constexpr std::uint16_t kDacReadIndexPort = 0x3C7;  // write: DAC read index, read: DAC state
constexpr std::uint16_t kDacWriteIndexPort = 0x3C8;
constexpr std::uint16_t kDacDataPort = 0x3C9;
constexpr std::uint16_t kOplAddressPort = 0x388;  // also the status port when read
constexpr std::uint16_t kOplDataPort = 0x389;

void OutPort(std::uint16_t port, std::uint8_t value);
std::uint8_t InPort(std::uint16_t port);

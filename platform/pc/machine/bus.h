// The I/O bus's expansion slots. The VGA's color-register ports are on the
// motherboard; any other port is answered by the card that decodes it, or reads as
// an empty bus (FFh) when no card does. The FM chip's socket is such a card.
#pragma once
#include <cstdint>

struct BusCard {
  std::uint16_t firstPort;
  std::uint16_t lastPort;  // the card decodes firstPort to lastPort
  std::uint8_t (*read)(std::uint16_t port);
  void (*write)(std::uint16_t port, std::uint8_t value);
};

// Puts the card into a slot; a card that decodes any of the same ports is taken out.
void InsertBusCard(const BusCard& card);

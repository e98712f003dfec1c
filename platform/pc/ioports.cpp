// The I/O bus: the VGA's ports on the motherboard, every other port to the card in
// an expansion slot that decodes it.
#include "pc/ioports.h"

#include <algorithm>
#include <array>
#include <optional>

#include "machine/bus.h"
#include "vga_internal.h"

namespace {

// The PC/AT had eight slots; the demo's machine fills one.
constexpr std::size_t kSlots = 8;
constexpr std::uint8_t kEmptyBus = 0xFF;  // an empty bus floats high

std::array<std::optional<BusCard>, kSlots> Slots;

const BusCard* CardFor(std::uint16_t port) {
  for (const std::optional<BusCard>& card : Slots) {
    if (card && port >= card->firstPort && port <= card->lastPort) return &*card;
  }
  return nullptr;
}

}  // namespace

void InsertBusCard(const BusCard& card) {
  for (std::optional<BusCard>& slot : Slots) {
    if (slot && slot->firstPort <= card.lastPort && card.firstPort <= slot->lastPort) slot.reset();
  }
  auto free = std::find(Slots.begin(), Slots.end(), std::nullopt);
  if (free != Slots.end()) *free = card;
}

void OutPort(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case kDacReadIndexPort:
      DacSetReadIndex(value);
      break;
    case kDacWriteIndexPort:
      DacSetWriteIndex(value);
      break;
    case kDacDataPort:
      DacWriteData(value);
      break;
    default:
      if (const BusCard* card = CardFor(port)) card->write(port, value);
      break;
  }
}

std::uint8_t InPort(std::uint16_t port) {
  switch (port) {
    case kDacReadIndexPort:
      return DacState();
    case kDacWriteIndexPort:
      return DacWriteIndex();
    case kDacDataPort:
      return DacReadData();
    default:
      if (const BusCard* card = CardFor(port)) return card->read(port);
      return kEmptyBus;
  }
}

// The I/O bus: each port number goes to the device that decodes it.
#include "platform/ioports.h"

#include "platform/chip.h"
#include "platform/vga.h"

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
    case kOplAddressPort:
    case kOplDataPort:
      OplBusWrite(port, value);
      break;
    default:
      break;  // nothing listens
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
    case kOplAddressPort:
    case kOplDataPort:
      return OplBusRead(port);
    default:
      return 0xFF;  // an empty bus floats high
  }
}

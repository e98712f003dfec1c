/*
 * Puts a card over the socket's own port range that records each access in one shared log and
 * forwards it to the socket's card.
 */
#include "tests/support/port_log.h"

#include "chip/socket.h"
#include "machine/bus.h"
#include "machine/timeline.h"

namespace {

std::vector<OplPortAccess> Log;

std::uint8_t LoggedRead(std::uint16_t port) {
  // Taken before the read is forwarded, so time the read itself may use is not counted.
  const double time = MachineTime();
  const std::uint8_t value = OplSocketCard().read(port);
  Log.push_back({port, value, false, time});
  return value;
}

void LoggedWrite(std::uint16_t port, std::uint8_t value) {
  Log.push_back({port, value, true, MachineTime()});
  OplSocketCard().write(port, value);
}

}  // namespace

void StartOplPortLog() {
  // Empties the same vector OplPortLog refers to, so references held from earlier see the new log.
  Log.clear();
  const BusCard socket = OplSocketCard();
  InsertBusCard({socket.firstPort, socket.lastPort, LoggedRead, LoggedWrite});
}

const std::vector<OplPortAccess>& OplPortLog() {
  return Log;
}

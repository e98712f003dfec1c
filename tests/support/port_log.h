// Every access to ports 388h and 389h, watched from the bus: a card that logs each
// access and passes it on to the FM socket.
#pragma once
#include <cstdint>
#include <vector>

struct OplPortAccess {
  std::uint16_t port;
  std::uint8_t value;  // written, or returned by the read
  bool write;
  double time;  // machine time at the access
};

// From now on, until the socket is put back into its slot (ResetChip).
void StartOplPortLog();
const std::vector<OplPortAccess>& OplPortLog();

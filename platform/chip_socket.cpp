// The FM chip socket behind ports 388h and 389h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chip.h"
#include "platform/clock.h"
#include "platform/ioports.h"

namespace {

std::string backendName = "nuked";
std::uint8_t latchedAddress = 0;
std::vector<std::int16_t> recorded;

constexpr double kBusReadSeconds = 0.62e-6;
constexpr double kBusWriteSeconds = 0.2e-6;

}  // namespace

bool SelectOplBackend(std::string_view name) {
  if (name != "nuked" && name != "mame" && name != "woody" && name != "none") return false;
  backendName = std::string(name);
  return true;
}

std::string_view OplBackendNames() {
  return "nuked, mame, woody, none";
}

void OplBusWrite(std::uint16_t port, std::uint8_t value) {
  if (port == kOplAddressPort) latchedAddress = value;
  SpendBusTime(kBusWriteSeconds);
}

std::uint8_t OplBusRead(std::uint16_t port) {
  SpendBusTime(kBusReadSeconds);
  if (port != kOplAddressPort || backendName == "none") return 0xFF;
  return 0x06;
}

void StartLiveAudio() {}
void StartWavRecording(const std::string&) {}
void StartVgmRecording(const std::string&) {}
void StartMemoryRecording(int) {
  recorded.clear();
}
const std::vector<std::int16_t>& RecordedSamples() {
  return recorded;
}
void FinishChipOutputs() {}
void ResetChip() {
  backendName = "nuked";
  latchedAddress = 0;
  recorded.clear();
}

// The FM chip socket: the two ports, the bus time they take, and the outputs every
// delivered write is sent to.
#include "chip/socket.h"

#include <array>
#include <atomic>
#include <bitset>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chip/backends.h"
#include "chip/chip_reports.h"
#include "chip/dc_blocker_and_fade.h"
#include "console/printable.h"
#include "machine/program_name.h"
#include "machine/timeline.h"
#include "pc/ioports.h"
#include "pc/opl2.h"

namespace {

constexpr double kBusReadSeconds = 0.6e-6;
constexpr double kBusWriteSeconds = 0.2e-6;
constexpr std::uint8_t kIdleYm3812Status = 0x06;  // no timer flags; low bits read 110b
constexpr std::uint8_t kEmptyBus = 0xFF;
constexpr int kOplVoices = 9;  // B0h-B8h: a key-on bit for each

struct SocketState {
  std::string backend = "nuked";
  bool chipPresent = true;  // false for "none": the status port then reads an empty bus
  std::uint8_t address = 0;
  // The chip's registers as written so far, to bring outputs started later up to date.
  std::array<std::uint8_t, 256> registers{};
  std::bitset<256> written;
  std::vector<std::unique_ptr<ChipOutput>> outputs;
  // An output taken out while the outputs are being gone through (one that stops
  // itself from within a write) waits here, alive, until that is over; its place
  // in outputs stays empty meanwhile.
  int walks = 0;
  std::vector<std::unique_ptr<ChipOutput>> leaving;
};

SocketState Socket;

// Calls each(output) for every output in the socket when it starts; an output
// taken out meanwhile is skipped, and dropped at the end.
template <class Each>
void EachOutput(Each each) {
  ++Socket.walks;
  const std::size_t count = Socket.outputs.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (Socket.outputs[k]) each(*Socket.outputs[k]);
  }
  if (--Socket.walks > 0 || Socket.leaving.empty()) return;
  std::erase(Socket.outputs, nullptr);
  Socket.leaving.clear();
}

void Deliver(std::uint8_t reg, std::uint8_t value) {
  const double now = MachineTime();
  Socket.registers[reg] = value;
  Socket.written[reg] = true;
  EachOutput([&](ChipOutput& output) { output.Write(now, reg, value); });
}

void BusWrite(std::uint16_t port, std::uint8_t value) {
  if (port == kOplAddressPort) {
    Socket.address = value;
  } else if (port == kOplDataPort) {
    Deliver(Socket.address, value);
  }
  SpendBusTime(kBusWriteSeconds);
}

std::uint8_t BusRead(std::uint16_t port) {
  const std::uint8_t value =
      port == kOplAddressPort && Socket.chipPresent ? kIdleYm3812Status : kEmptyBus;
  SpendBusTime(kBusReadSeconds);
  return value;
}

}  // namespace

// The end of the run: every voice still keyed on is keyed off, as a program would
// at its exit, so that the outputs hear each instrument's own release.
void KeyOffChipVoices() {
  for (int voice = 0; voice < kOplVoices; ++voice) {
    const auto reg = static_cast<std::uint8_t>(kOplKeyBlock + voice);
    if (Socket.written[reg] && (Socket.registers[reg] & kOplKeyOn) != 0) {
      Deliver(reg, static_cast<std::uint8_t>(Socket.registers[reg] & ~kOplKeyOn));
    }
  }
}

namespace {
std::atomic<void (*)()> BeforeReport{nullptr};
}  // namespace

void SetBeforeChipReport(void (*before)()) {
  BeforeReport = before;
}

void ReportChipProblem(std::string_view text) {
  if (void (*before)() = BeforeReport.load()) before();
  std::fprintf(stderr, "%s: %s\n", ProgramName(), PrintableText(text).c_str());
  std::fflush(stderr);
}

bool SelectOplBackend(std::string_view name) {
  if (!IsOplBackend(name)) return false;
  Socket.backend = std::string(name);
  Socket.chipPresent = name != "none";
  return true;
}

BusCard OplSocketCard() {
  return {kOplAddressPort, kOplDataPort, BusRead, BusWrite};
}

void InsertOplSocket() {
  InsertBusCard(OplSocketCard());
}

ChipSnapshot ChipNow() {
  ChipSnapshot chip{Socket.backend, Socket.chipPresent, MachineTime(), {}};
  for (int reg = 0; reg < 256; ++reg) {
    if (Socket.written[reg]) {
      chip.registers.push_back({static_cast<std::uint8_t>(reg), Socket.registers[reg]});
    }
  }
  return chip;
}

bool AddChipOutput(std::unique_ptr<ChipOutput> output) {
  if (!output) return false;
  Socket.outputs.push_back(std::move(output));
  return true;
}

void RemoveChipOutput(const ChipOutput* output) {
  for (std::unique_ptr<ChipOutput>& place : Socket.outputs) {
    if (!place || place.get() != output) continue;
    if (Socket.walks > 0) {
      Socket.leaving.push_back(std::move(place));
    } else {
      std::unique_ptr<ChipOutput> dropped = std::move(place);
      std::erase(Socket.outputs, nullptr);
    }
    return;
  }
}

bool FinishChipOutput(const ChipOutput* output) {
  for (auto it = Socket.outputs.begin(); it != Socket.outputs.end(); ++it) {
    if (it->get() != output) continue;
    const std::unique_ptr<ChipOutput> finishing = std::move(*it);
    Socket.outputs.erase(it);
    return finishing->Finish(MachineTime());
  }
  return true;
}

void UpdateChipOutputs() {
  const double now = MachineTime();
  EachOutput([&](ChipOutput& output) { output.Update(now); });
}

bool ChipOutputFailed() {
  bool failed = false;
  EachOutput([&](const ChipOutput& output) { failed = failed || output.Failed(); });
  return failed;
}

namespace {
bool FinishEveryOutput(double time) {
  bool ok = true;
  EachOutput([&](ChipOutput& output) { ok = output.Finish(time) && ok; });
  Socket.outputs.clear();
  return ok;
}
}  // namespace

bool FinishChipOutputs() {
  return FinishEveryOutput(MachineTime());
}

bool ReleaseAndFinishChipOutputs() {
  KeyOffChipVoices();
  return FinishEveryOutput(MachineTime() + kEndFadeSeconds);
}

void ResetChip() {
  Socket = SocketState{};
  InsertOplSocket();
}

// The FM chip socket: the two ports, the bus time they take, and the outputs every
// delivered write is sent to.
#include <array>
#include <bitset>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/chip.h"
#include "platform/chip_outputs.h"
#include "platform/clock.h"
#include "platform/ioports.h"

namespace {

// Routes port writes through a register shadow to the outputs, each stamped with the machine time.
// A write to the address port only latches a register number; the data write after it updates the
// shadow, then goes to the started outputs and the in-memory timeline. An output started mid-run
// is handed the shadow, so it begins with the chip as the program left it. Finishing renders up to
// the present and drops the outputs, while the recorded samples stay readable.
constexpr double kBusReadSeconds = 0.6e-6;
constexpr double kBusWriteSeconds = 0.2e-6;
constexpr std::uint8_t kIdleYm3812Status = 0x06;  // no timer flags; low bits read 110b
constexpr std::uint8_t kEmptyBus = 0xFF;

struct Socket {
  std::string backend = "nuked";
  bool chipPresent = true;  // false for "none": the status port then reads an empty bus
  std::uint8_t address = 0;
  // The chip's registers as written so far, to bring outputs started later up to date.
  std::array<std::uint8_t, 256> registers{};
  // Tells a register written with 0 from one never touched, so only real writes are replayed.
  std::bitset<256> written;
  std::vector<std::unique_ptr<ChipOutput>> outputs;
  std::unique_ptr<SampleTimeline> memory;
  std::vector<std::int16_t> recorded;
  bool logging = false;
  std::vector<OplPortAccess> log;
};

Socket socket;

// Lists the written registers in ascending number, not in the order they were written.
std::vector<ChipRegisterState> ChipState() {
  std::vector<ChipRegisterState> state;
  for (int reg = 0; reg < 256; ++reg) {
    if (socket.written[reg]) {
      state.push_back({static_cast<std::uint8_t>(reg), socket.registers[reg]});
    }
  }
  return state;
}

void Deliver(std::uint8_t reg, std::uint8_t value) {
  const double now = MachineTime();
  socket.registers[reg] = value;
  socket.written[reg] = true;
  // The shadow is already updated here, and one time is shared by all outputs, so they place the
  // write at the same moment.
  for (auto& output : socket.outputs) output->Write(now, reg, value);
  if (socket.memory) socket.memory->Write(now, reg, value);
}

void Log(std::uint16_t port, std::uint8_t value, bool write) {
  if (socket.logging) socket.log.push_back({port, value, write, MachineTime()});
}

// A null output, from a maker that could not start, becomes false for the caller and never enters
// the list, which the loops dereference unchecked.
bool AddOutput(std::unique_ptr<ChipOutput> output) {
  if (!output) return false;
  socket.outputs.push_back(std::move(output));
  return true;
}

}  // namespace

void ReportChipProblem(std::string_view text) {
  // The precision bounds the print, since a string_view need not end in a null byte.
  std::fprintf(stderr, "galvorine: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

bool SelectOplBackend(std::string_view name) {
  if (!IsOplBackend(name)) return false;
  socket.backend = std::string(name);
  socket.chipPresent = name != "none";
  return true;
}

void OplBusWrite(std::uint16_t port, std::uint8_t value) {
  Log(port, value, true);
  if (port == kOplAddressPort) {
    socket.address = value;
  } else if (port == kOplDataPort) {
    Deliver(socket.address, value);
  }
  // Time is spent after delivery, so a write carries the time its access began: on a simulated
  // clock at 0, an address write is logged at 0 and the data write after it at 0.2 us.
  SpendBusTime(kBusWriteSeconds);
}

std::uint8_t OplBusRead(std::uint16_t port) {
  const std::uint8_t value =
      port == kOplAddressPort && socket.chipPresent ? kIdleYm3812Status : kEmptyBus;
  Log(port, value, false);
  SpendBusTime(kBusReadSeconds);
  return value;
}

void StartLiveAudio() {
  if (!socket.chipPresent) return;  // no chip, nothing to hear
  AddOutput(MakeLiveAudio(socket.backend, ChipState()));
}

bool StartWavRecording(const std::string& path) {
  return AddOutput(MakeWavRecording(path, socket.backend, MachineTime(), ChipState()));
}

bool StartVgmRecording(const std::string& path) {
  return AddOutput(MakeVgmRecording(path, MachineTime(), ChipState()));
}

void StartMemoryRecording(int sampleRate) {
  socket.recorded.clear();
  const double start = MachineTime();
  socket.memory = std::make_unique<SampleTimeline>(
      MakeOplCore(socket.backend, sampleRate), sampleRate, start,
      [](std::span<const std::int16_t> frames) {
        socket.recorded.insert(socket.recorded.end(), frames.begin(), frames.end());
      });
  // Replayed at the start time, ahead of any later write, so notes already held are in the
  // recording from its first sample.
  for (const ChipRegisterState& r : ChipState()) socket.memory->Write(start, r.reg, r.value);
}

const std::vector<std::int16_t>& RecordedSamples() {
  // Renders what is still due first; the returned reference is to the live buffer, which later
  // rendering extends and a new recording clears.
  if (socket.memory) socket.memory->RenderUpTo(MachineTime());
  return socket.recorded;
}

void UpdateChipRecordings() {
  const double now = MachineTime();
  for (auto& output : socket.outputs) output->Update(now);
}

bool ChipRecordingFailed() {
  for (const auto& output : socket.outputs) {
    if (output->Failed()) return true;
  }
  return false;
}

bool FinishChipOutputs() {
  const double now = MachineTime();
  bool ok = true;
  // Finish stands left of &&, so an earlier failure does not keep later outputs from being
  // finished.
  for (auto& output : socket.outputs) ok = output->Finish(now) && ok;
  socket.outputs.clear();
  if (socket.memory) socket.memory->RenderUpTo(now);
  socket.memory.reset();
  return ok;
}

void ResetChip() {
  // Outputs are destroyed without Finish, and port logging is off again.
  socket = Socket{};
  LimitWavSoundBytes(0);
}

void StartOplPortLog() {
  socket.log.clear();
  socket.logging = true;
}

const std::vector<OplPortAccess>& OplPortLog() {
  return socket.log;
}

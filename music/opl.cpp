// Register access to the FM chip. The chip needs time to settle after each access;
// the pauses are reads of the status port (6 after an address, 35 after a value), so
// they last as long as the bus makes them, whatever the processor's speed.
#include "music/opl.h"

#include <cstdint>

#include "pc/ioports.h"
#include "pc/opl2.h"

namespace {

constexpr int kReadsAfterAddress = 6;
constexpr int kReadsAfterData = 35;

void PauseOnStatusPort(int reads) {
  for (int i = 0; i < reads; ++i) {
    InPort(kOplAddressPort);  // the status byte itself does not matter
  }
}

}  // namespace

void WriteOplRegister(Integer reg, Integer value) {
  OutPort(kOplAddressPort, static_cast<std::uint8_t>(reg & 0xFF));
  PauseOnStatusPort(kReadsAfterAddress);
  OutPort(kOplDataPort, static_cast<std::uint8_t>(value & 0xFF));
  PauseOnStatusPort(kReadsAfterData);
}

void ResetOpl() {
  // Waveform select on: the E0h waveforms take effect.
  WriteOplRegister(kOplTest, kOplWaveformSelectEnable);
  WriteOplRegister(kOplCsmKeySplit, 0);
  WriteOplRegister(kOplRhythm, 0);  // no rhythm mode, low tremolo and vibrato depth
  // Every operator and channel register, keyed off. The sweep runs one past the
  // last register (F5h) and passes BDh again; unused addresses are harmless.
  for (int r = kOplCharacter; r <= kOplLastRegister + 1; ++r) {
    WriteOplRegister(static_cast<Integer>(r), 0);
  }
}

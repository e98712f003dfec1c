// Each voice on a chip of its own: a WAV recording behind a filter of the register
// stream.
#include "chip/socket.h"
#include "chip_worker_internal.h"
#include "recorders/chip_recordings.h"
#include "voice_filter_internal.h"
#include "wav_writer_internal.h"

bool StartVoiceRecording(const std::string& path, int channel) {
  const ChipSnapshot chip = ChipNow();
  std::unique_ptr<ChipOutput> voice = MakeWavRecording(
      path, chip,
      [channel](std::uint8_t reg, std::uint8_t& value) { return OfOneVoice(channel, reg, value); });
  if (!voice) return false;
  for (const ChipRegisterState& r : chip.registers) voice->Write(chip.time, r.reg, r.value);
  return AddChipOutput(OnOwnThread(std::move(voice)));
}

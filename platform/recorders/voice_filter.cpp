#include <initializer_list>

#include "pc/opl2.h"
#include "voice_filter_internal.h"

namespace {

constexpr int kChannels = 9;
constexpr int kRhythmKeys = 0x1F;  // bits 0-4 of kOplRhythm: the drums' own key-ons
constexpr int kLastSlot = 0x15;    // operator slots 00h-15h, none at 06h-07h and 0Eh-0Fh

// The channel a register belongs to: the per-channel registers directly, the
// per-operator ones through their slot; -1 for the registers of the whole chip.
int ChannelOf(std::uint8_t reg) {
  for (int base : {kOplFrequency, kOplKeyBlock, kOplFeedback}) {
    if (reg >= base && reg < base + kChannels) return reg - base;
  }
  const bool perOperator = (reg >= kOplCharacter && reg < kOplFrequency) ||
                           (reg >= kOplWaveform && reg <= kOplLastRegister);
  const int slot = reg & 0x1F;
  if (!perOperator || slot > kLastSlot || (slot & 0x07) > 5) return -1;
  return (slot >> 3) * 3 + (slot & 0x07) % 3;
}

}  // namespace

// The other channels are never touched: they stay as the chip came up, silent and
// with their phase at rest, so they add exactly nothing (a channel keyed off but
// still running its phase would add a stray -1 now and then).
bool OfOneVoice(int voice, std::uint8_t reg, std::uint8_t& value) {
  const int channel = ChannelOf(reg);
  if (channel >= 0 && channel < kChannels && channel != voice) return false;
  if (reg == kOplRhythm) value &= static_cast<std::uint8_t>(~kRhythmKeys);
  return true;
}

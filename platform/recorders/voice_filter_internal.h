// Which of the chip's register writes one voice alone hears: the stems and the
// scope view play each voice on a chip of its own behind this filter.
#pragma once
#include <cstdint>

// Lets through the chip's own registers and those of channel `voice`, with the
// rhythm section's key-ons taken out of its register. False drops the write.
bool OfOneVoice(int voice, std::uint8_t reg, std::uint8_t& value);

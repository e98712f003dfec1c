// Which of the song's five voices are heard (--solo, --mute), and where to start (--from).
//
// A voice is silenced in the pattern, not at the chip: each of its events keeps its
// writes but loses its key-on bit, so the row player sends the same registers at
// the same moments and the chip never sounds the voice. Every other voice then
// sounds exactly as it does in the full song.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "music/song.h"

using VoiceSet = std::array<bool, kSongChannels>;  // true: heard

constexpr VoiceSet kAllVoices = {true, true, true, true, true};

// "2,4": voice numbers 0 to 4 (the chip's channels, the song's columns and
// instruments, the render's stems voice0.wav to voice4.wav) separated by commas;
// nullopt for anything else.
std::optional<VoiceSet> ParseVoiceList(std::string_view text);
// "0" to "63"; nullopt for anything else.
std::optional<int> ParseRow(std::string_view text);
// "0,2" for a set, for messages.
std::string VoiceListText(const VoiceSet& voices);

// Clears the key-on bit of every event of the voices not heard, in a pattern table
// laid out as PatternCells.
void SilenceVoices(std::span<std::uint8_t> pattern, const VoiceSet& heard);

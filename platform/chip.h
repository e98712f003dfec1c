// The FM chip socket behind ports 388h and 389h, and where its sound goes.
//
// A write to 388h latches a register address, a write to 389h delivers the value to
// the chip, a read of 388h returns the status (an idle YM3812 reads 06h in its low
// bits). The emulator is run up to the moment of each write on the machine
// timeline before the write is applied, so every write is heard at its own time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Backends: "nuked" (default), "mame", "woody", "none". False for an unknown name.
bool SelectOplBackend(std::string_view name);
// The names, for --help.
std::string_view OplBackendNames();

void OplBusWrite(std::uint16_t port, std::uint8_t value);
std::uint8_t OplBusRead(std::uint16_t port);

// Where the sound goes: the sound card, files of an offline render, or memory (tests).
void StartLiveAudio();
void StartWavRecording(const std::string& path);
void StartVgmRecording(const std::string& path);
void StartMemoryRecording(int sampleRate);
const std::vector<std::int16_t>& RecordedSamples();  // interleaved stereo

// Renders up to now, finishes and closes every recording, stops the audio.
void FinishChipOutputs();
// Back to the state at program start (tests).
void ResetChip();

// Recordings of the FM chip's sound and register writes: outputs of the socket,
// each started at the moment of its Start call with the chip as it stands then, and
// finished with the socket's outputs (FinishChipOutputs).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 16-bit stereo WAV at 49716 Hz (the chip's own rate: nothing is resampled), with
// the chosen backend; VGM 1.51 of every register write on the bus, with any backend,
// "none" too. False, after a line on standard error, when the file cannot be created.
bool StartWavRecording(const std::string& path);
bool StartVgmRecording(const std::string& path);

// Sound kept in memory at a chosen rate (tests, benchmarks): started now, in place of
// the one before, whose samples are dropped.
void StartMemoryRecording(int sampleRate);
// Everything recorded in memory up to now: interleaved stereo.
const std::vector<std::int16_t>& RecordedSamples();

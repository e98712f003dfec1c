// Recordings of the FM chip's sound and register writes: outputs of the socket,
// each started at the moment of its Start call with the chip as it stands then, and
// finished with the socket's outputs (FinishChipOutputs). The file recordings each
// render and write on a thread of their own, beside the frame loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 16-bit stereo WAV at 49716 Hz (the chip's own rate: nothing is resampled), with
// the chosen backend; VGM 1.51 of every register write on the bus, with any backend,
// "none" too. False, after a line on standard error, when the file cannot be created.
bool StartWavRecording(const std::string& path);
bool StartVgmRecording(const std::string& path);

// Stems: each of the song's five voices (chip channels 0 to 4) as a WAV of its own,
// for musicians and video editors. Each voice is played by a chip of its own that
// gets the chip-wide registers and those of its own channel, in the same stream at
// the same times as the mix, so its instrument, pitch and timing are exactly those
// of the mix; the files start with the mixed WAV and are as long, sample for
// sample, and the five summed are the mix to within the rounding of each sample
// (at most 3 in 32768). The rhythm section has no voice of its own: its key-ons
// reach none of the stems (the song does not use it). False, after a line on
// standard error, when the file cannot be created.
constexpr int kVoiceCount = 5;
bool StartVoiceRecording(const std::string& path, int channel);

// Sound kept in memory at a chosen rate (tests, benchmarks): started now, in place of
// the one before, whose samples are dropped.
void StartMemoryRecording(int sampleRate);
// Everything recorded in memory up to now: interleaved stereo.
const std::vector<std::int16_t>& RecordedSamples();

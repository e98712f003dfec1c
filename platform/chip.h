// The FM chip socket behind ports 388h and 389h, and where its sound goes.
//
// A write to 388h latches a register address, a write to 389h delivers the value to
// the chip, a read of 388h returns the status (an idle YM3812 reads 06h in its low
// bits). The emulator is run up to the moment of each write on the machine
// timeline before the write is applied, so every write is heard at its own time.
//
// Each access takes bus time as on a PC: a read of the status port 0.6 us, a write
// 0.2 us, so an address write with its 6 status reads lasts 3.8 us and a data write
// with its 35 reads 21.2 us. "none" takes the same time, so it paces the same.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Backends: "nuked" (default), "mame", "woody", "none". False for an unknown name.
// The choice holds for the outputs started after it.
bool SelectOplBackend(std::string_view name);
// The names, for --help.
std::string_view OplBackendNames();

void OplBusWrite(std::uint16_t port, std::uint8_t value);
std::uint8_t OplBusRead(std::uint16_t port);

// Where the sound goes: the sound card, files of an offline render, or memory
// (tests). Each output starts at the moment of its Start call, with the chip as it
// stands then; sample n of a recording started at machine time t0 is the sound at
// t0 + n / rate. Several outputs run side by side without disturbing each other.
//
// Live sound: 16-bit stereo at the chip's own 49716 Hz (SDL converts for the
// device), about 10 ms per buffer and 20 ms behind the frames. Without a device,
// or if it fails or disappears, the demo goes on silent after one line on standard
// error ("galvorine: no sound: <reason>"). With "none" no device is opened.
void StartLiveAudio();
// The loudness of the live sound, 0 to 100, heard as a desktop's volume control
// makes it (the level cubed); muting keeps the level for unmuting. Changes are
// smoothed over a few milliseconds so they never click. Recordings (WAV, VGM, any
// file) are never affected. Either may be set before the sound starts.
void SetLiveVolume(int percent);
int LiveVolume();
void SetLiveMuted(bool muted);
bool LiveMuted();
// Whether the live sound is playing (a device was opened and has not been lost).
bool LiveSoundPlaying();
// 16-bit stereo WAV at 49716 Hz (the chip's own rate: nothing is resampled); VGM
// 1.51 of every register write on the bus, with any backend, "none" too. False,
// after a line on standard error, when the file cannot be created.
bool StartWavRecording(const std::string& path);
bool StartVgmRecording(const std::string& path);
void StartMemoryRecording(int sampleRate);
// Everything recorded in memory up to now: interleaved stereo.
const std::vector<std::int16_t>& RecordedSamples();

// Renders up to now, finishes and closes every recording, stops the audio. False
// if an output could not be written completely (each failure has been reported on
// standard error). A second call finds nothing left to finish.
bool FinishChipOutputs();
// Back to the state at program start, dropping every output unfinished (tests).
void ResetChip();

// Every access to ports 388h and 389h from StartOplPortLog on, until ResetChip (tests).
struct OplPortAccess {
  std::uint16_t port;
  std::uint8_t value;  // written, or returned by the read
  bool write;
  double time;  // machine time at the access
};
void StartOplPortLog();
const std::vector<OplPortAccess>& OplPortLog();

// The places the socket sends its register writes to: a sound card, a WAV or VGM
// file, memory. Each output gets every register write with its machine time, in
// the order the writes reached the chip.
//
// Where the sound goes is for the hosts and the recorders to say: each output starts
// at the moment it is added, with the chip as it stands then; sample n of a
// recording started at machine time t0 is the sound at t0 + n / rate. Several
// outputs run side by side without disturbing each other.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class ChipOutput {
 public:
  virtual ~ChipOutput() = default;
  // A write that reached the chip at machine time `time` (seconds).
  virtual void Write(double time, std::uint8_t reg, std::uint8_t value) = 0;
  // Completes the output up to machine time `time` and closes it. False if any part
  // of it could not be written (the reason has been reported on standard error).
  virtual bool Finish(double time) = 0;
  // Brings the output up to machine time `time`; a recording's file is brought up
  // to date as it goes (a WAV every eighth of a second of it), so that it is valid
  // whatever ends the run.
  virtual void Update(double /*time*/) {}
  // True once a write has failed or the format's limit was reached: from then on
  // the output takes nothing more, and a render should stop.
  virtual bool Failed() const { return false; }
};

// A register write as the chip holds it, for bringing a new output up to the state
// of the chip when it starts.
struct ChipRegisterState {
  std::uint8_t reg;
  std::uint8_t value;
};

// The chip as a new output finds it: the backend to emulate (an output with an
// emulator of its own makes one of these), whether a chip is in the socket at all,
// the machine time, and every register written so far.
struct ChipSnapshot {
  std::string backend;
  bool present = true;  // false for "none": nothing to hear
  double time = 0;
  std::vector<ChipRegisterState> registers;
};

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
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chip/backends.h"
#include "chip/card_output.h"

class ChipOutput {
 public:
  virtual ~ChipOutput() = default;
  // A write that reached the chip at machine time `time` (seconds).
  virtual void Write(double time, std::uint8_t reg, std::uint8_t value) = 0;
  // Completes the output up to machine time `time` and closes it. False if any part
  // of it could not be written (the reason has been reported on standard error).
  virtual bool Finish(double time) = 0;
  // Brings the output up to machine time `time`; a recording's file is brought up
  // to date every half second of it, so that it is valid whatever ends the run.
  virtual void Update(double /*time*/) {}
  // True once a write has failed or the format's limit was reached: from then on
  // the output takes nothing more, and a render should stop.
  virtual bool Failed() const { return false; }
};

// An emulated chip on a sample timeline that starts at machine time `start`:
// sample n stands for machine time start + n / rate. Before each write the chip is
// run up to the write's time, so every write is heard at its own sample. What it
// renders passes the sound card's DC blocker on its way to the sink.
class SampleTimeline {
 public:
  // Receives interleaved stereo 16-bit frames as they are rendered.
  using Sink = std::function<void(std::span<const std::int16_t>)>;

  SampleTimeline(std::unique_ptr<OplCore> core, int rate, double start, Sink sink);

  void Write(double time, std::uint8_t reg, std::uint8_t value);
  // Renders every sample that stands for a time before `time`.
  void RenderUpTo(double time);
  std::int64_t RenderedFrames() const { return rendered_; }
  int Rate() const { return rate_; }

 private:
  std::unique_ptr<OplCore> core_;
  int rate_;
  double start_;
  Sink sink_;
  DcBlocker blocker_;
  std::int64_t rendered_ = 0;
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

// Writes a line "galvorine: <text>" to standard error (the program's own name:
// machine/program_name.h).
void ReportChipProblem(std::string_view text);
// Called before each such line (from any thread), so that a line a host keeps on
// the terminal, such as a render's progress, makes room for it.
void SetBeforeChipReport(void (*before)());

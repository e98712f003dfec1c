// Shared by the chip tests: a clean chip and simulated clock per test, voices set
// through the demo's own register access, and measurements of recorded sound.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chip/socket.h"
#include "machine/reset.h"
#include "machine/timeline.h"
#include "music/opl.h"
#include "pc/opl2.h"

constexpr int kChipRate = 49716;

class ChipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetChip();
    ResetClock();
  }
  void TearDown() override { ResetChip(); }
};

// Moves the simulated machine timeline on to time t.
inline void AdvanceTo(double t) {
  SpendBusTime(t - MachineTime());
}

struct Voice {
  int connection = 0;       // 0: FM, 1: both operators heard
  int feedback = 0;         // 0 to 7
  int modulatorLevel = 63;  // attenuation, 0 (loudest) to 63
  int carrierLevel = 0;
  int waveform = 0;
  int decay = 0;      // 0 (none) to 15
  int sustain = 0;    // sustain level, 0 (loudest) to 15
  bool holds = true;  // the envelope holds at the sustain level while keyed on
  int release = 5;    // 0 (none) to 15, the fall after the key-off
};

// Channel `ch` of 0 to 4, both operators at multiplier 1 with an instant attack.
inline void SetVoice(int ch, const Voice& v) {
  static constexpr int kOffset[5] = {0x00, 0x01, 0x02, 0x08, 0x09};
  const int op = kOffset[ch];
  const int character = (v.holds ? kOplSustaining : 0) | 0x01;
  for (int which = 0; which < 2; ++which) {
    const int o = op + kOplCarrierOffset * which;
    WriteOplRegister(static_cast<Integer>(kOplCharacter + o), static_cast<Integer>(character));
    WriteOplRegister(static_cast<Integer>(kOplLevel + o),
                     static_cast<Integer>(which == 0 ? v.modulatorLevel : v.carrierLevel));
    WriteOplRegister(static_cast<Integer>(kOplAttackDecay + o),
                     static_cast<Integer>(0xF0 | v.decay));
    WriteOplRegister(static_cast<Integer>(kOplSustainRelease + o),
                     static_cast<Integer>(v.sustain << 4 | v.release));
    WriteOplRegister(static_cast<Integer>(kOplWaveform + o), static_cast<Integer>(v.waveform));
  }
  WriteOplRegister(static_cast<Integer>(kOplFeedback + ch),
                   static_cast<Integer>(v.feedback << 1 | v.connection));
}

// What the row player sends for one cell: key off, F-number, block and key-on.
inline void StrikeNote(int ch, int fnum, int block) {
  WriteOplRegister(static_cast<Integer>(kOplKeyBlock + ch), 0);
  WriteOplRegister(static_cast<Integer>(kOplFrequency + ch), static_cast<Integer>(fnum & 0xFF));
  WriteOplRegister(
      static_cast<Integer>(kOplKeyBlock + ch),
      static_cast<Integer>(kOplKeyOn | block << kOplBlockShift | fnum >> kOplFnumberLowBits));
}

inline double NoteFrequency(int fnum, int block) {
  return fnum * 49716.0 / std::pow(2.0, 20 - block);
}

// The left channel of interleaved stereo frames [from, to).
inline std::vector<double> LeftChannel(const std::vector<std::int16_t>& frames, std::size_t from,
                                       std::size_t to) {
  std::vector<double> left;
  for (std::size_t i = from; i < to && 2 * i < frames.size(); ++i) left.push_back(frames[2 * i]);
  return left;
}

inline double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double s : x) sum += s * s;
  return x.empty() ? 0 : std::sqrt(sum / x.size());
}

// Frequency from the first and last upward zero crossings, each placed between
// its two samples: precise to a small fraction of a cent over a second of a tone.
inline double ZeroCrossingFrequency(const std::vector<double>& x, int rate) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double at = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rate / (last - first);
}

inline double Cents(double measured, double expected) {
  return 1200 * std::log2(measured / expected);
}

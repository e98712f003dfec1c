// CPU time of each chip emulator per second of sound: five voices playing rows of
// the demo's kind (15 register writes every 0.11 s), rendered up to each write at
// the chip's own 49716 Hz, as in a WAV recording and on the audio thread. The time
// of one iteration is the CPU time of one second of sound.
#include <benchmark/benchmark.h>

#include "chip/backends.h"
#include "chip/socket.h"
#include "machine/reset.h"
#include "machine/timeline.h"
#include "music/opl.h"
#include "pc/opl2.h"
#include "recorders/chip_recordings.h"

namespace {

void SetFiveVoices() {
  static constexpr int kOffset[5] = {0x00, 0x01, 0x02, 0x08, 0x09};
  for (int ch = 0; ch < 5; ++ch) {
    for (int o : {kOffset[ch], kOffset[ch] + 3}) {
      WriteOplRegister(static_cast<Integer>(kOplCharacter + o), 0x21);
      WriteOplRegister(static_cast<Integer>(kOplLevel + o), 0x10);
      WriteOplRegister(static_cast<Integer>(kOplAttackDecay + o), 0xF3);
      WriteOplRegister(static_cast<Integer>(kOplSustainRelease + o), 0x45);
    }
    WriteOplRegister(static_cast<Integer>(kOplFeedback + ch), 0x0A);
  }
}

// One second of sound: nine rows, each striking a note on all five channels.
void PlaySecond(double start) {
  for (int row = 0; row < 9; ++row) {
    SpendBusTime(start + row * 0.11 - MachineTime());
    for (int ch = 0; ch < 5; ++ch) {
      const int fnum = 0x158 + 40 * ((row + ch) % 7);
      WriteOplRegister(static_cast<Integer>(kOplKeyBlock + ch), 0);
      WriteOplRegister(static_cast<Integer>(kOplFrequency + ch), static_cast<Integer>(fnum & 0xFF));
      WriteOplRegister(static_cast<Integer>(kOplKeyBlock + ch),
                       static_cast<Integer>(kOplKeyOn | 4 << kOplBlockShift | fnum >> 8));
    }
  }
  SpendBusTime(start + 1.0 - MachineTime());
}

void BM_SecondOfSound(benchmark::State& state, const char* backend) {
  ResetChip();
  ResetClock();
  SelectOplBackend(backend);
  StartMemoryRecording(49716);
  ResetOpl();
  SetFiveVoices();
  double start = 0.01;
  for (auto _ : state) {
    PlaySecond(start);
    benchmark::DoNotOptimize(RecordedSamples().data());
    start += 1.0;
    state.PauseTiming();
    StartMemoryRecording(49716);  // keeps the chip's state, drops the samples
    state.ResumeTiming();
  }
  ResetChip();
}

BENCHMARK_CAPTURE(BM_SecondOfSound, nuked, "nuked")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SecondOfSound, mame, "mame")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SecondOfSound, woody, "woody")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SecondOfSound, none, "none")->Unit(benchmark::kMillisecond);

}  // namespace

// Live sound in the page. The frame loop never waits for the sound: each register
// write is kept with its moment on the machine timeline, and the writes travel in
// batches (at every frame and every sleep) to the page, which turns each moment
// into a time on the audio clock a fixed latency ahead (page.js). The emulated chip
// runs in the AudioWorklet (chip_worklet.js, web_chip.cpp) and applies each write
// at the sample where its moment falls, as the desktop's audio thread does.
#include "audio_page.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chip/backends.h"
#include "chip/chip_output.h"
#include "chip/chip_reports.h"
#include "chip/socket.h"
#include "machine/timeline.h"

// page_library.js
extern "C" {
// Starts the page's sound with the chip emulator named, its registers first set to
// state (pairs of register, value). 0 when it runs; otherwise 1 and the reason.
int galvorine_audio_open(const char* backend, const std::uint8_t* state, int stateCount,
                         char* reason, int reasonSize);
// Writes as triples of machine time, register, value; now is the machine time of sending.
void galvorine_audio_send(const double* writes, int count, double now);
void galvorine_audio_close();
}

namespace {

class PageAudio final : public ChipOutput {
 public:
  ~PageAudio() override;
  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    pending_.insert(pending_.end(), {time, static_cast<double>(reg), static_cast<double>(value)});
  }
  bool Finish(double) override {
    Send();
    galvorine_audio_close();
    return true;
  }
  void Send() {
    if (pending_.empty()) return;
    galvorine_audio_send(pending_.data(), static_cast<int>(pending_.size() / 3), MachineTime());
    pending_.clear();
  }

 private:
  std::vector<double> pending_;
};

// The one live output, while it exists (the socket owns it).
PageAudio* Live = nullptr;

PageAudio::~PageAudio() {
  if (Live == this) Live = nullptr;
}

}  // namespace

void StartPageAudio() {
  const ChipSnapshot chip = ChipNow();
  if (!chip.present) return;  // no chip, nothing to hear
  std::vector<std::uint8_t> pairs;
  for (const ChipRegisterState& r : chip.registers) pairs.insert(pairs.end(), {r.reg, r.value});
  char reason[200] = {};
  if (galvorine_audio_open(chip.backend.c_str(), pairs.data(),
                           static_cast<int>(chip.registers.size()), reason, sizeof reason) != 0) {
    ReportChipProblem(std::string("no sound: ") + (reason[0] != 0 ? reason : "no audio device"));
    return;
  }
  auto audio = std::make_unique<PageAudio>();
  Live = audio.get();
  AddChipOutput(std::move(audio));
}

// What page.js asks: the sample rate the page's sound runs at, the chip's own, as
// on the desktop (the browser converts it for the device).
extern "C" EMSCRIPTEN_KEEPALIVE int PageChipRate() {
  return kOplNativeRate;
}

void SendPageAudio() {
  if (Live != nullptr) Live->Send();
}

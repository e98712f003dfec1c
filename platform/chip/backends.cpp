// The AdPlug cores behind the chip socket.
//
// Output level: one operator at attenuation 0 peaks at 4096 in the Nuked and DOSBox
// cores and at 8192 in the MAME core. Five two-operator voices can at most sum ten
// such operators (40960 on the 4096 scale); the gain of 3/4 puts even that just
// under full scale (30720), so five voices at full volume never clip. Every core
// here is mono, as the YM3812 is; the sinks copy it to both stereo channels.
//
// What the chips of one core share, as AdPlug's headers and the data symbols of
// libadplug show (every recording, the live sound and each voice of the stems runs a
// chip of its own, most of them on threads of their own):
//  - nuked: nothing that is written. An opl3_chip holds all of its state; the
//    library's own data (envelope_gen, envelope_sin) are tables of functions, only
//    read. Any number of chips run on any threads at once.
//  - mame: the tables all its chips read (TL_TABLE, SIN_TABLE, ENV_CURVE, AMS_TABLE,
//    VIB_TABLE) are allocated by the first OPLCreate and freed by the last OPLDestroy,
//    counted in a plain int (num_lock); and YM3812UpdateOne renders through
//    process-wide variables: the chip it rendered last (cur_chip), that chip's
//    channels (S_CH, E_CH, SLOT7_1 to SLOT8_2), its vibrato and tremolo (amsIncr,
//    vibIncr, ams_table, vib_table, ams, vib) and the operators' outputs (feedback2,
//    outd). It loads them again whenever it renders another chip than the one before,
//    so chips may take turns on one thread; two threads at once crash.
//  - woody: its tables are built by the first adlib_init behind a plain static flag;
//    every adlib_getsample fills process-wide buffers of vibrato and tremolo values
//    (vibval_var1, tremval_const, ...) and points vibval1-4 and tremval1-4 into them;
//    and the sample rate itself is process-wide: adlib_init sets generator_add (read
//    by every render: the envelopes' steps) and recipsamp (read by the writes that set
//    rates) for the chip initialized last, whatever the rate of the one that runs.
// So every chip of the MAME and DOSBox cores is made, written, rendered and dropped
// under its core's one lock, and a DOSBox chip that runs at another rate than the
// last one set puts its own rate back first.
#include "chip/backends.h"

#include <adplug/emuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

constexpr float kGainFor4096Scale = 0.75f;
constexpr float kGainFor8192Scale = kGainFor4096Scale / 2;
constexpr int kChunk = 512;

// Nuked OPL3, left in its OPL2-compatible mode (the OPL3 bit in 105h never set).
// Driven through its C interface rather than AdPlug's CNemuopl wrapper, because the
// wrapper queues writes and spaces them two samples apart: here a write takes
// effect at the very sample the socket applies it. The OPL3 computes its right
// output one sample after its left; an OPL2 has one output, so the left is used.
class NukedCore final : public OplCore {
 public:
  explicit NukedCore(int rate)
      : chip_(std::make_unique<opl3_chip>()), native_(rate == kOplNativeRate) {
    OPL3_Reset(chip_.get(), static_cast<Bit32u>(rate));
  }
  void Write(std::uint8_t reg, std::uint8_t value) override {
    OPL3_WriteReg(chip_.get(), reg, value);
  }
  void Render(std::span<float> out) override {
    Bit16s frame[2];
    for (float& sample : out) {
      if (native_) {
        OPL3_Generate(chip_.get(), frame);
      } else {
        OPL3_GenerateResampled(chip_.get(), frame);
      }
      sample = frame[0] * kGainFor4096Scale;
    }
  }

 private:
  std::unique_ptr<opl3_chip> chip_;
  bool native_;
};

// The DOSBox core's process-wide state is used under its lock, which also guards
// the rate that state was last set to and a chip initialized only to set it again.
struct WoodyShared {
  std::mutex mutex;
  int rate = 0;
  OPLChipClass rateSetter;
};
WoodyShared Woody;

// The MAME core's process-wide state is used under this lock.
std::mutex MameMutex;

// The DOSBox core ("woody"), mono.
class WoodyCore final : public OplCore {
 public:
  explicit WoodyCore(int rate) : rate_(rate) {
    const std::lock_guard lock(Woody.mutex);
    opl_ = std::make_unique<CWemuopl>(rate, true, false);
    opl_->init();
    Woody.rate = rate;
  }
  ~WoodyCore() override {
    const std::lock_guard lock(Woody.mutex);
    opl_.reset();
  }
  WoodyCore(const WoodyCore&) = delete;
  WoodyCore& operator=(const WoodyCore&) = delete;

  void Write(std::uint8_t reg, std::uint8_t value) override {
    const std::lock_guard lock(Woody.mutex);
    UseOwnRate();
    opl_->write(reg, value);
  }
  void Render(std::span<float> out) override {
    std::array<short, kChunk> buffer;
    const std::lock_guard lock(Woody.mutex);
    UseOwnRate();
    for (std::size_t done = 0; done < out.size();) {
      const int n = static_cast<int>(std::min<std::size_t>(kChunk, out.size() - done));
      opl_->update(buffer.data(), n);
      for (int i = 0; i < n; ++i) out[done + i] = buffer[i] * kGainFor4096Scale;
      done += n;
    }
  }

 private:
  void UseOwnRate() {
    if (Woody.rate == rate_) return;
    Woody.rateSetter.adlib_init(static_cast<Bit32u>(rate_), 1, 2);
    Woody.rate = rate_;
  }

  int rate_;
  std::unique_ptr<CWemuopl> opl_;
};

// The MAME YM3812 core. It runs at twice the others' level and saturates its 16-bit
// output inside, so five voices at full volume would already be clipped before any
// gain could help. Each channel therefore gets a chip of its own (6, 7 and 8 share
// one, since the rhythm mode plays them together), and the chips are summed here
// with headroom. The chips start together and run in lock-step, so their vibrato
// and tremolo stay in phase and the result is the sound of one chip.
class MameCore final : public OplCore {
 public:
  explicit MameCore(int rate) {
    const std::lock_guard lock(MameMutex);
    for (auto& chip : chips_) {
      chip = std::make_unique<CEmuopl>(rate, true, false);
      chip->settype(Copl::TYPE_OPL2);  // one chip, mono; not two chips on left and right
      chip->init();
    }
  }
  ~MameCore() override {
    const std::lock_guard lock(MameMutex);
    for (auto& chip : chips_) chip.reset();
  }
  MameCore(const MameCore&) = delete;
  MameCore& operator=(const MameCore&) = delete;

  void Write(std::uint8_t reg, std::uint8_t value) override {
    const std::lock_guard lock(MameMutex);
    const int part = PartOf(reg);
    if (part < 0) {
      for (auto& chip : chips_) chip->write(reg, value);
    } else {
      chips_[part]->write(reg, value);
    }
  }
  void Render(std::span<float> out) override {
    std::array<short, kChunk> buffer;
    std::array<int, kChunk> sum;
    const std::lock_guard lock(MameMutex);
    for (std::size_t done = 0; done < out.size();) {
      const int n = static_cast<int>(std::min<std::size_t>(kChunk, out.size() - done));
      std::fill_n(sum.begin(), n, 0);
      for (auto& chip : chips_) {
        chip->update(buffer.data(), n);
        for (int i = 0; i < n; ++i) sum[i] += buffer[i];
      }
      for (int i = 0; i < n; ++i) out[done + i] = sum[i] * kGainFor8192Scale;
      done += n;
    }
  }

 private:
  static constexpr int kParts = 7;  // channels 0 to 5 alone, 6 to 8 together

  static int PartOfChannel(int channel) { return std::min(channel, kParts - 1); }

  // Which chip a register belongs to; -1 for the chip-wide registers (and for
  // addresses with no register), which every chip receives.
  static int PartOf(std::uint8_t reg) {
    if (reg >= 0xA0 && reg <= 0xC8 && reg != 0xBD) {
      const int channel = reg & 0x0F;
      return channel <= 8 ? PartOfChannel(channel) : -1;
    }
    if ((reg >= 0x20 && reg <= 0x95) || (reg >= 0xE0 && reg <= 0xF5)) {
      const int offset = reg & 0x1F;  // operator slots 00h-15h, with gaps at 06h-07h, 0Eh-0Fh
      if (offset > 0x15 || (offset & 0x07) > 5) return -1;
      return PartOfChannel((offset >> 3) * 3 + (offset & 0x07) % 3);
    }
    return -1;
  }

  std::array<std::unique_ptr<CEmuopl>, kParts> chips_;
};

// No chip in the socket: writes vanish and the output is silence.
class SilentCore final : public OplCore {
 public:
  explicit SilentCore(int) {}
  void Write(std::uint8_t, std::uint8_t) override {}
  void Render(std::span<float> out) override { std::fill(out.begin(), out.end(), 0.0f); }
};

template <class Core>
std::unique_ptr<OplCore> Make(int rate) {
  return std::make_unique<Core>(rate);
}

// Every backend, in the order --help lists them.
struct Backend {
  std::string_view name;
  std::unique_ptr<OplCore> (*make)(int rate);
};
constexpr Backend kBackends[] = {{"nuked", Make<NukedCore>},
                                 {"mame", Make<MameCore>},
                                 {"woody", Make<WoodyCore>},
                                 {"none", Make<SilentCore>}};

const Backend* FindBackend(std::string_view name) {
  for (const Backend& backend : kBackends) {
    if (backend.name == name) return &backend;
  }
  return nullptr;
}

}  // namespace

bool IsOplBackend(std::string_view name) {
  return FindBackend(name) != nullptr;
}

std::unique_ptr<OplCore> MakeOplCore(std::string_view name, int sampleRate) {
  const Backend* backend = FindBackend(name);
  return backend != nullptr ? backend->make(sampleRate) : nullptr;
}

std::string_view OplBackendNames() {
  static const std::string names = [] {
    std::string text;
    for (const Backend& backend : kBackends) {
      if (!text.empty()) text += ", ";
      text += backend.name;
    }
    return text;
  }();
  return names;
}

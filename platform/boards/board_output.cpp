#include "boards/board_output.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board_output_internal.h"
#include "boards/board_protocols.h"
#include "chip/chip_reports.h"
#include "machine/timeline.h"
#include "serial_port_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes due this soon after the first of a batch go with it: one row is one batch.
constexpr auto kGather = std::chrono::milliseconds(2);
// The most writes one batch takes from the queue (a RetroWave transfer's worth).
constexpr std::size_t kBatchWrites = kRetroWaveWritesPerTransfer;
// Minutes of rows (at most 15 writes each, nine a second); a queue this full means
// the board has stopped taking them.
constexpr std::size_t kQueuedWrites = 8192;
// At the end, what is still in the port's buffer is given this long to leave.
constexpr double kDrainSeconds = 0.5;

constexpr std::uint8_t kKeyBlock = 0xB0;  // B0h-B8h: a voice's key-on, block, F-number high
constexpr std::uint8_t kKeyOn = 0x20;
constexpr int kVoices = 9;

class BoardOutput final : public ChipOutput {
 public:
  BoardOutput(const BoardChoice& choice, const ChipSnapshot& chip, double stallSeconds)
      : board_(choice.board), device_(choice.device), stallSeconds_(stallSeconds) {
    for (const ChipRegisterState& r : chip.registers) start_.push_back({r.reg, r.value});
  }
  ~BoardOutput() override {
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  BoardOutput(const BoardOutput&) = delete;
  BoardOutput& operator=(const BoardOutput&) = delete;

  bool Open() {
    if (std::string failure = port_.Open(device_, FactsOf(board_).baud); !failure.empty()) {
      ReportChipProblem(Named() + ": " + failure + "; playing on silent");
      return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    if (gaveUp_.load(std::memory_order_acquire)) return;
    const Queued write{DueOf(time), {reg, value}};
    bool wasEmpty = false;
    bool full = false;
    {
      std::lock_guard lock(mutex_);
      full = queue_.size() >= kQueuedWrites;
      wasEmpty = queue_.empty();
      if (!full) queue_.push_back(write);
    }
    if (full) {
      GiveUp(" has stopped taking bytes; playing on silent");
    } else if (wasEmpty) {
      wake_.notify_one();
    }
  }

  // The end: what is queued goes out at its time (the socket's key-offs with it),
  // any voice the board still holds keyed on is keyed off, and the chip is reset at
  // machine time `time`, after the release.
  bool Finish(double time) override {
    {
      std::lock_guard lock(mutex_);
      finishing_ = true;
      resetDue_ = DueOf(time);
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
    // The board is heard, not written to a file: nothing of the run is lost with it.
    return true;
  }

 private:
  struct Queued {
    Clock::time_point due;
    BoardWrite write;
  };

  std::string Named() const {
    return "the " + std::string(FactsOf(board_).name) + " at " + device_;
  }

  static Clock::time_point DueOf(double time) {
    const double ahead = time - MachineTime() + kBoardLatencySeconds;
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(ahead));
  }

  // Once, from either thread: the line, and nothing more is queued.
  void GiveUp(const std::string& what) {
    if (gaveUp_.exchange(true)) return;
    ReportChipProblem(Named() + what);
    wake_.notify_one();
  }

  // False once the port has failed (told of, and the port closed).
  bool Send(const BoardBytes& bytes) {
    std::string reason;
    switch (port_.Send(bytes, stallSeconds_, gaveUp_, reason)) {
      case SerialPort::Sent::kAll:
        return true;
      case SerialPort::Sent::kStalled:
        GiveUp(" has stopped taking bytes; playing on silent");
        break;
      case SerialPort::Sent::kGone:
        GiveUp(" is gone (" + reason + "); playing on silent");
        break;
    }
    portFailed_ = true;
    port_.Close();
    return false;
  }

  bool SendSteps(const std::vector<BoardStep>& steps) {
    for (const BoardStep& step : steps) {
      if (!Send(step.bytes)) return false;
      if (step.pauseSeconds > 0) {
        // The pause counts from when the bytes have left, not from when they were queued.
        port_.WaitUntilSent(kDrainSeconds);
        std::this_thread::sleep_for(std::chrono::duration<double>(step.pauseSeconds));
      }
    }
    return true;
  }

  bool SendWrites(const std::vector<BoardWrite>& writes) {
    for (const BoardWrite& w : writes) {
      if (w.reg >= kKeyBlock && w.reg < kKeyBlock + kVoices) keyBlock_[w.reg - kKeyBlock] = w.value;
    }
    return Send(EncodeBoardWrites(board_, writes));
  }

  void Run() {
    bool ok = SendSteps(BoardStart(board_)) && (start_.empty() || SendWrites(start_));
    std::unique_lock lock(mutex_);
    while (ok) {
      wake_.wait(lock, [&] { return !queue_.empty() || finishing_ || abandoned_ || GaveUp(); });
      if (queue_.empty() || abandoned_ || GaveUp()) break;
      const Clock::time_point due = queue_.front().due;
      wake_.wait_until(lock, due, [&] { return abandoned_ || GaveUp(); });
      if (abandoned_ || GaveUp()) break;
      std::vector<BoardWrite> batch;
      const Clock::time_point gather = std::max(Clock::now(), due) + kGather;
      while (!queue_.empty() && queue_.front().due <= gather && batch.size() < kBatchWrites) {
        batch.push_back(queue_.front().write);
        queue_.pop_front();
      }
      lock.unlock();
      ok = SendWrites(batch);
      lock.lock();
    }
    queue_.clear();
    const bool release = ok && finishing_ && !abandoned_ && !GaveUp();
    const Clock::time_point resetDue = resetDue_;
    lock.unlock();
    if (portFailed_) return;
    // Voices the board still holds keyed on (writes dropped, or an end without the
    // socket's key-offs) are keyed off first; after the release the chip is reset.
    std::vector<BoardWrite> keyOffs;
    for (int voice = 0; voice < kVoices; ++voice) {
      if ((keyBlock_[voice] & kKeyOn) != 0) {
        keyOffs.push_back({static_cast<std::uint16_t>(kKeyBlock + voice),
                           static_cast<std::uint8_t>(keyBlock_[voice] & ~kKeyOn)});
      }
    }
    if (!keyOffs.empty() && !SendWrites(keyOffs)) return;
    if (release) {
      lock.lock();
      wake_.wait_until(lock, resetDue, [&] { return abandoned_; });
      lock.unlock();
    }
    if (SendSteps(BoardReset(board_))) port_.Close(kDrainSeconds);
  }

  bool GaveUp() const { return gaveUp_.load(std::memory_order_acquire); }

  OplBoard board_;
  std::string device_;
  double stallSeconds_;
  std::vector<BoardWrite> start_;                 // the chip's registers when the board started
  SerialPort port_;                               // the writer's thread only, once it runs
  std::array<std::uint8_t, kVoices> keyBlock_{};  // what the board was last sent
  bool portFailed_ = false;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Queued> queue_;
  bool finishing_ = false;
  bool abandoned_ = false;  // dropped unfinished: reset at once
  Clock::time_point resetDue_{};
  std::atomic<bool> gaveUp_{false};
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ChipOutput> MakeBoardOutputStallingAfter(const BoardChoice& choice,
                                                         const ChipSnapshot& chip,
                                                         double stallSeconds) {
  auto output = std::make_unique<BoardOutput>(choice, chip, stallSeconds);
  if (!output->Open()) return nullptr;
  return output;
}

std::unique_ptr<ChipOutput> MakeBoardOutput(const BoardChoice& choice, const ChipSnapshot& chip) {
  return MakeBoardOutputStallingAfter(choice, chip, kBoardStallSeconds);
}

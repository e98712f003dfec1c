// A chip output that does its work on a thread of its own: the register writes (and
// the moments it is to be brought up to date) are handed over in batches, so the
// frame loop spends no time on the emulated chip of a recording, its sound encoder
// or its file. The output sees exactly the calls it would have seen on the frame
// loop, in the same order, so what it writes is the same to the byte.
//
// The worker is never more than a fifth of a second of the demo behind the frame
// loop, so a file it writes holds what the frames have reached, give or take that.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bounded_queue_internal.h"
#include "chip/chip_output.h"

class ChipWorker {
 public:
  // What a write does when the worker is that far behind: wait for it (an offline
  // render, where every sample counts) or give up (a recording beside the live
  // demo, which must never be held up).
  enum class WhenBehind { kWait, kGiveUp };

  ChipWorker(std::unique_ptr<ChipOutput> output, WhenBehind whenBehind);
  // Stops the thread and drops the output unfinished, unless it was finished.
  ~ChipWorker();
  ChipWorker(const ChipWorker&) = delete;
  ChipWorker& operator=(const ChipWorker&) = delete;

  // False once the worker has given up (kGiveUp: it fell behind) or was finished;
  // later calls are ignored.
  bool Write(double time, std::uint8_t reg, std::uint8_t value);
  // The output's Update(time), in its place among the writes.
  bool Update(double time);
  // Hands over what is left and the output's Finish(time), without waiting.
  void StartFinish(double time);
  // Waits until the output has finished: Finish's result (false if it was never
  // started, or the worker gave up before it).
  bool WaitFinished();
  // The output's Failed() as of the last batch it took.
  bool Failed() const { return failed_.load(std::memory_order_acquire); }

 private:
  struct Call {
    double time;
    std::uint8_t reg, value;
    bool update;  // Update(time) rather than Write
  };
  struct Batch {
    std::vector<Call> calls;
  };

  bool Add(const Call& call);
  bool HandOver(Batch batch);
  void Run();

  std::unique_ptr<ChipOutput> output_;
  WhenBehind whenBehind_;
  BoundedQueue<Batch> queue_;
  Batch pending_;
  double lastUpdate_ = -1;
  bool finishing_ = false;
  std::optional<double> finishAt_;  // set before the queue is closed
  bool gaveUp_ = false;
  bool result_ = false;
  bool joined_ = false;
  std::atomic<bool> abandoned_{false};
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

// The output on a worker of its own that waits when it falls behind (offline renders).
std::unique_ptr<ChipOutput> OnOwnThread(std::unique_ptr<ChipOutput> output);

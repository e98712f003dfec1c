// A chip output that does its work on a thread of its own: the register writes are
// handed over in batches, so the frame loop spends no time on the emulated chip of
// a recording, its sound encoder or its file. The output sees exactly the calls it
// would have seen on the frame loop, in the same order, so what it writes is the
// same to the byte.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bounded_queue_internal.h"
#include "chip/output.h"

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
  // later writes are ignored.
  bool Write(double time, std::uint8_t reg, std::uint8_t value);
  // Hands over what is left and the output's Finish(time), without waiting.
  void StartFinish(double time);
  // Waits until the output has finished: Finish's result (false if it was never
  // started, or the worker gave up before it).
  bool WaitFinished();
  bool GaveUp() const { return gaveUp_; }

 private:
  struct QueuedWrite {
    double time;
    std::uint8_t reg, value;
  };
  struct Batch {
    std::vector<QueuedWrite> writes;
  };

  bool HandOver(Batch batch);
  void Run();

  std::unique_ptr<ChipOutput> output_;
  WhenBehind whenBehind_;
  BoundedQueue<Batch> queue_;
  Batch pending_;
  bool finishing_ = false;
  std::optional<double> finishAt_;  // set before the queue is closed
  bool gaveUp_ = false;
  bool result_ = false;
  bool joined_ = false;
  std::atomic<bool> abandoned_{false};
  std::thread thread_;
};

// The output on a worker of its own that waits when it falls behind (offline renders).
std::unique_ptr<ChipOutput> OnOwnThread(std::unique_ptr<ChipOutput> output);

#include "chip_worker_internal.h"

namespace {

// A batch goes to the worker when it holds this many calls or when a call comes
// this much machine time after its first; at most this many wait for the worker.
// A row of the song (a ninth of a second) is at most 15 writes, so a batch is about
// a row, and the worker, which the frame loop outruns, is never more than about
// kQueuedBatches + 2 rows behind: the batches queued, the one it works on and the
// one being filled.
constexpr std::size_t kBatchCalls = 256;
constexpr double kBatchSeconds = 0.05;
constexpr std::size_t kQueuedBatches = 2;
// A worker beside the live demo may not hold it up, so it gets the slack of a few
// seconds of rows before it gives up: a busy moment of the machine costs nothing.
constexpr std::size_t kQueuedBatchesLive = 32;
// Updates are passed on at most this often: the recordings bring their files up
// to date every quarter or half second of their own anyway.
constexpr double kUpdateSeconds = 0.1;

}  // namespace

ChipWorker::ChipWorker(std::unique_ptr<ChipOutput> output, WhenBehind whenBehind)
    : output_(std::move(output)),
      whenBehind_(whenBehind),
      queue_(whenBehind == WhenBehind::kWait ? kQueuedBatches : kQueuedBatchesLive) {
  thread_ = std::thread([this] { Run(); });
}

ChipWorker::~ChipWorker() {
  if (!joined_) {
    abandoned_.store(true);
    queue_.Close();
    thread_.join();
  }
}

bool ChipWorker::HandOver(Batch batch) {
  const bool taken = whenBehind_ == WhenBehind::kWait ? queue_.Push(std::move(batch))
                                                      : queue_.TryPush(std::move(batch));
  if (!taken) gaveUp_ = true;
  return taken;
}

bool ChipWorker::Add(const Call& call) {
  if (finishing_ || gaveUp_) return false;
  // A call later than the batch's span sends the batch on first, so the worker
  // has every call up to the last row as soon as the next one comes.
  if (!pending_.calls.empty() && (pending_.calls.size() >= kBatchCalls ||
                                  call.time - pending_.calls.front().time >= kBatchSeconds)) {
    Batch batch = std::move(pending_);
    pending_ = Batch{};
    if (!HandOver(std::move(batch))) return false;
  }
  pending_.calls.push_back(call);
  return true;
}

bool ChipWorker::Write(double time, std::uint8_t reg, std::uint8_t value) {
  return Add({time, reg, value, false});
}

bool ChipWorker::Update(double time) {
  if (time - lastUpdate_ < kUpdateSeconds) return !finishing_ && !gaveUp_;
  lastUpdate_ = time;
  return Add({time, 0, 0, true});
}

void ChipWorker::StartFinish(double time) {
  if (finishing_) return;
  finishing_ = true;
  // A worker that may not wait drops its last writes rather than hold up the demo.
  if (!gaveUp_ && !pending_.calls.empty()) HandOver(std::move(pending_));
  finishAt_ = time;
  queue_.Close();
}

bool ChipWorker::WaitFinished() {
  if (!finishing_) return false;
  if (!joined_) {
    thread_.join();
    joined_ = true;
  }
  return result_ && !gaveUp_;
}

void ChipWorker::Run() {
  while (std::optional<Batch> batch = queue_.Pop()) {
    if (abandoned_.load()) return;
    for (const Call& call : batch->calls) {
      if (call.update) {
        output_->Update(call.time);
      } else {
        output_->Write(call.time, call.reg, call.value);
      }
    }
    failed_.store(output_->Failed(), std::memory_order_release);
  }
  // The queue is closed: after a finish, or when the worker is dropped.
  if (!abandoned_.load() && finishAt_) {
    result_ = output_->Finish(*finishAt_);
    failed_.store(output_->Failed(), std::memory_order_release);
  }
}

namespace {

class ThreadedOutput final : public ChipOutput {
 public:
  explicit ThreadedOutput(std::unique_ptr<ChipOutput> output)
      : worker_(std::move(output), ChipWorker::WhenBehind::kWait) {}
  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    worker_.Write(time, reg, value);
  }
  void Update(double time) override { worker_.Update(time); }
  bool Failed() const override { return worker_.Failed(); }
  bool Finish(double time) override {
    worker_.StartFinish(time);
    return worker_.WaitFinished();
  }

 private:
  ChipWorker worker_;
};

}  // namespace

std::unique_ptr<ChipOutput> OnOwnThread(std::unique_ptr<ChipOutput> output) {
  if (!output) return nullptr;
  return std::make_unique<ThreadedOutput>(std::move(output));
}

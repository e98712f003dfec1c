#include "chip_worker_internal.h"

namespace {

// A batch goes to the worker when it holds this many writes or spans this much
// machine time, whichever comes first: few hand-overs (a row of the song is at most
// 15 writes), yet the worker is never more than a moment behind.
constexpr std::size_t kBatchWrites = 256;
constexpr double kBatchSeconds = 0.25;
// Batches waiting for the worker: a few seconds of the song at most.
constexpr std::size_t kQueuedBatches = 16;

}  // namespace

ChipWorker::ChipWorker(std::unique_ptr<ChipOutput> output, WhenBehind whenBehind)
    : output_(std::move(output)), whenBehind_(whenBehind), queue_(kQueuedBatches) {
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

bool ChipWorker::Write(double time, std::uint8_t reg, std::uint8_t value) {
  if (finishing_ || gaveUp_) return false;
  pending_.writes.push_back({time, reg, value});
  if (pending_.writes.size() >= kBatchWrites ||
      time - pending_.writes.front().time >= kBatchSeconds) {
    Batch batch = std::move(pending_);
    pending_ = Batch{};
    return HandOver(std::move(batch));
  }
  return true;
}

void ChipWorker::StartFinish(double time) {
  if (finishing_) return;
  finishing_ = true;
  // A worker that may not wait drops its last writes rather than hold up the demo.
  if (!gaveUp_ && !pending_.writes.empty()) HandOver(std::move(pending_));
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
    for (const QueuedWrite& w : batch->writes) output_->Write(w.time, w.reg, w.value);
  }
  // The queue is closed: after a finish, or when the worker is dropped.
  if (!abandoned_.load() && finishAt_) result_ = output_->Finish(*finishAt_);
}

namespace {

class ThreadedOutput final : public ChipOutput {
 public:
  explicit ThreadedOutput(std::unique_ptr<ChipOutput> output)
      : worker_(std::move(output), ChipWorker::WhenBehind::kWait) {}
  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    worker_.Write(time, reg, value);
  }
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

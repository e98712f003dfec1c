// The socket's list of outputs: any output can be taken out, from outside or from
// within one of its own writes, and from then on hears nothing while the others
// hear every write.
#include <memory>
#include <string>
#include <vector>

#include "chip/chip_output.h"
#include "chip/socket.h"
#include "tests/chip/chip_fixture.h"

namespace {

// Says in the log what reaches it, and when it is dropped; with leaves, it takes
// itself out of the socket at its first write.
class LoggingOutput final : public ChipOutput {
 public:
  LoggingOutput(std::vector<std::string>& log, std::string name, bool leaves)
      : log_(log), name_(std::move(name)), leaves_(leaves) {}
  ~LoggingOutput() override { log_.push_back(name_ + " dropped"); }
  void Write(double, std::uint8_t reg, std::uint8_t value) override {
    log_.push_back(name_ + " hears " + std::to_string(reg) + "=" + std::to_string(value));
    if (!leaves_) return;
    RemoveChipOutput(this);
    log_.push_back(name_ + " is still there when its write returns");
  }
  bool Finish(double) override {
    log_.push_back(name_ + " finished");
    return true;
  }

 private:
  std::vector<std::string>& log_;
  std::string name_;
  bool leaves_;
};

using ChipSocketTest = ChipTest;

TEST_F(ChipSocketTest, AnOutputTakenOutHearsNothingMoreAndTheOthersMissNothing) {
  std::vector<std::string> log;
  auto a = std::make_unique<LoggingOutput>(log, "a", true);
  auto b = std::make_unique<LoggingOutput>(log, "b", false);
  const ChipOutput* bAt = b.get();
  ASSERT_TRUE(AddChipOutput(std::move(a)));
  ASSERT_TRUE(AddChipOutput(std::move(b)));
  ASSERT_TRUE(AddChipOutput(std::make_unique<LoggingOutput>(log, "c", false)));

  WriteOplRegister(0x20, 1);
  EXPECT_EQ(log,
            (std::vector<std::string>{"a hears 32=1", "a is still there when its write returns",
                                      "b hears 32=1", "c hears 32=1", "a dropped"}));
  log.clear();
  RemoveChipOutput(bAt);
  EXPECT_EQ(log, std::vector<std::string>{"b dropped"}) << "taken out unfinished, at once";
  log.clear();
  LoggingOutput stranger(log, "stranger", false);
  RemoveChipOutput(&stranger);  // not in the socket: nothing happens
  RemoveChipOutput(nullptr);
  WriteOplRegister(0x21, 2);
  EXPECT_EQ(log, std::vector<std::string>{"c hears 33=2"});
  log.clear();
  EXPECT_TRUE(FinishChipOutputs());
  EXPECT_EQ(log, (std::vector<std::string>{"c finished", "c dropped"}));
  log.clear();
}

}  // namespace

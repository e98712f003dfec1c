// The board as an output of the chip, against a simulated board on a pty: what the
// board hears from its start to its end, and a port that fails in each way a real
// one does, told of in one line, never holding up the caller.
#include "boards/board_output.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "chip/socket.h"
#include "machine/timeline.h"
#include "platform/boards/board_output_internal.h"
#include "platform/boards/serial_port_internal.h"
#include "tests/support/board_simulator.h"
#include "tests/support/temp_folder.h"

namespace {

using Kind = BoardArrival::Kind;

struct Heard {
  Kind kind;
  std::uint16_t reg = 0;
  std::uint8_t value = 0;
  bool operator==(const Heard&) const = default;
};

std::vector<Heard> WhatWasHeard(BoardSimulator& board) {
  std::vector<Heard> heard;
  for (const BoardArrival& a : board.Arrivals()) heard.push_back({a.kind, a.reg, a.value});
  return heard;
}

std::string Shown(const std::vector<Heard>& heard) {
  std::string text;
  for (const Heard& h : heard) {
    text += h.kind == Kind::kStart   ? "start "
            : h.kind == Kind::kReset ? "reset "
                                     : std::to_string(h.reg) + "=" + std::to_string(h.value) + " ";
  }
  return text;
}

std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class BoardOutputTest : public testing::TestWithParam<OplBoard> {
 protected:
  void SetUp() override { ResetChip(); }
  void TearDown() override { ResetChip(); }
};

INSTANTIATE_TEST_SUITE_P(EachBoard, BoardOutputTest,
                         testing::Values(OplBoard::kRetroWave, OplBoard::kOpl2Board,
                                         OplBoard::kOpl3Duo),
                         [](const testing::TestParamInfo<OplBoard>& info) {
                           return std::string(FactsOf(info.param).prefix);
                         });

TEST_P(BoardOutputTest, TheBoardHearsItsStartTheChipsStateEveryWriteThenKeyOffAndReset) {
  BoardSimulator board(GetParam());
  ASSERT_TRUE(board.Ready());
  ChipSnapshot chip;
  chip.registers = {{0x01, 0x20}};  // written before the board started
  std::unique_ptr<ChipOutput> output = MakeBoardOutput({GetParam(), board.Device()}, chip);
  ASSERT_NE(output, nullptr);
  const double now = MachineTime();
  output->Write(now, 0x20, 0x01);
  output->Write(now, 0xA0, 0x59);
  output->Write(now, 0xB0, 0x2D);  // voice 0 keyed on
  output->Write(now, 0xB1, 0x0D);  // voice 1 set, not keyed on
  EXPECT_TRUE(output->Finish(now + 0.01));
  output.reset();
  board.WaitUntilQuiet(0.1, 2.0);

  std::vector<Heard> want;
  if (GetParam() == OplBoard::kRetroWave) want.push_back({Kind::kStart});
  want.push_back({Kind::kReset});
  if (FactsOf(GetParam()).opl3) want.push_back({Kind::kWrite, 0x105, 0x00});
  for (const Heard& h : std::vector<Heard>{{Kind::kWrite, 0x01, 0x20},
                                           {Kind::kWrite, 0x20, 0x01},
                                           {Kind::kWrite, 0xA0, 0x59},
                                           {Kind::kWrite, 0xB0, 0x2D},
                                           {Kind::kWrite, 0xB1, 0x0D},
                                           {Kind::kWrite, 0xB0, 0x0D},  // the end: key-off
                                           {Kind::kReset}}) {
    want.push_back(h);
  }
  EXPECT_EQ(Shown(WhatWasHeard(board)), Shown(want));
  const std::vector<std::string> faults = board.Faults();
  EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST_P(BoardOutputTest, EachRowLeavesAtItsOwnTimeInOneGo) {
  BoardSimulator board(GetParam());
  ASSERT_TRUE(board.Ready());
  std::unique_ptr<ChipOutput> output = MakeBoardOutput({GetParam(), board.Device()}, {});
  ASSERT_NE(output, nullptr);
  // Two rows, the second a row's time (two BIOS ticks) later on the machine timeline.
  constexpr double kRowSeconds = 2 / kTicksPerSecond;
  const double start = MachineTime();
  for (double row : {start, start + kRowSeconds}) {
    for (int ch = 0; ch < 5; ++ch) {
      output->Write(row, static_cast<std::uint8_t>(0xB0 + ch), 0x00);
      output->Write(row, static_cast<std::uint8_t>(0xA0 + ch), 0x59);
      output->Write(row, static_cast<std::uint8_t>(0xB0 + ch), 0x0D);
    }
  }
  output->Finish(start + kRowSeconds);
  output.reset();
  board.WaitUntilQuiet(0.1, 2.0);
  std::vector<BoardArrival> writes;
  for (const BoardArrival& a : board.Arrivals()) {
    if (a.kind == Kind::kWrite && a.reg != 0x105) writes.push_back(a);
  }
  ASSERT_EQ(writes.size(), 30u);
  // Not before its time: the second row waits for it on the steady clock.
  EXPECT_GE(writes[15].seconds - writes[0].seconds, kRowSeconds - 0.002);
  if (GetParam() == OplBoard::kRetroWave) {
    for (std::size_t k = 0; k < writes.size(); ++k) {
      EXPECT_EQ(writes[k].transfer, writes[k < 15 ? 0 : 15].transfer) << k;
    }
    EXPECT_NE(writes[0].transfer, writes[15].transfer);
  }
}

TEST(BoardPort, ADeviceThatCannotBeOpenedIsOneLineAndNoOutput) {
  TempFolder folder;
  BoardSimulator held(OplBoard::kOpl2Board);
  ASSERT_TRUE(held.Ready());
  std::unique_ptr<ChipOutput> first = MakeBoardOutput({OplBoard::kOpl2Board, held.Device()}, {});
  ASSERT_NE(first, nullptr);
  struct Case {
    std::string device;
    const char* reason;
  };
  const Case cases[] = {
      {"/dev/ttyACM-not-there", "no such device"},
      {"/dev/null", "not a serial port"},
      {folder.path().string(), "a folder"},
      {held.Device(), "in use by another program"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    std::unique_ptr<ChipOutput> output = MakeBoardOutput({OplBoard::kOpl3Duo, c.device}, {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, nullptr) << c.device;
    EXPECT_EQ(Lines(err), 1u) << err;
    EXPECT_NE(err.find("OPL3 Duo! at " + c.device + ": " + c.reason), std::string::npos) << err;
    EXPECT_NE(err.find("playing on silent"), std::string::npos) << err;
  }
  // Root opens any device; for everyone else a closed one says what to do.
  EXPECT_NE(SerialOpenFailure(EACCES).find("join the dialout group"), std::string::npos);
}

TEST(BoardPort, ABoardThatStopsTakingBytesNeverHoldsUpTheWritesAndIsToldOnce) {
  ResetChip();
  BoardSimulator board(OplBoard::kRetroWave);
  ASSERT_TRUE(board.Ready());
  board.StopReading();
  // A writer that waits for the port for an hour: were a write to wait for the
  // writer, the loop below would wait that hour.
  std::unique_ptr<ChipOutput> output =
      MakeBoardOutputStallingAfter({OplBoard::kRetroWave, board.Device()}, {}, 3600);
  ASSERT_NE(output, nullptr);
  testing::internal::CaptureStderr();
  // Far more than the port and the queue hold together.
  for (int k = 0; k < 100000; ++k) {
    output->Write(MachineTime(), static_cast<std::uint8_t>(0x40 + k % 16), 0x3F);
  }
  output->Finish(MachineTime());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err), 1u) << err;
  EXPECT_NE(err.find("the RetroWave OPL3 at " + board.Device() + " has stopped taking bytes"),
            std::string::npos)
      << err;
  ResetChip();
}

TEST(BoardPort, APortThatTakesNothingForAWhileHasStoppedAndTheEndDoesNotWaitForIt) {
  ResetChip();
  BoardSimulator board(OplBoard::kRetroWave);
  ASSERT_TRUE(board.Ready());
  board.StopReading();
  std::unique_ptr<ChipOutput> output =
      MakeBoardOutputStallingAfter({OplBoard::kRetroWave, board.Device()}, {}, 0.2);
  ASSERT_NE(output, nullptr);
  testing::internal::CaptureStderr();
  // More than the pty holds (20 KB here), less than the writer's queue: only the
  // port's silence can tell that the board has stopped.
  for (int k = 0; k < 4000; ++k) output->Write(MachineTime(), 0x40, 0x3F);
  output->Finish(MachineTime());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err), 1u) << err;
  EXPECT_NE(err.find("has stopped taking bytes"), std::string::npos) << err;
  ResetChip();
}

TEST(BoardPort, ABoardUnpluggedMidRunIsOneLineAndTheRunGoesOn) {
  ResetChip();
  BoardSimulator board(OplBoard::kOpl3Duo);
  ASSERT_TRUE(board.Ready());
  std::unique_ptr<ChipOutput> output = MakeBoardOutput({OplBoard::kOpl3Duo, board.Device()}, {});
  ASSERT_NE(output, nullptr);
  output->Write(MachineTime(), 0x20, 0x01);
  ASSERT_TRUE(board.WaitForWrites(2, 5.0));  // 105h and 20h
  board.Unplug();
  testing::internal::CaptureStderr();
  for (int row = 1; row <= 3; ++row) {
    output->Write(MachineTime() + 0.02 * row, 0xB0, 0x2D);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  output->Finish(MachineTime() + 0.1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lines(err), 1u) << err;
  EXPECT_NE(err.find("the OPL3 Duo! at " + board.Device() + " is gone"), std::string::npos) << err;
  ResetChip();
}

}  // namespace

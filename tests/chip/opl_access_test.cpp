// Register access through ports 388h and 389h: what reaches the ports, in which
// order, what the status port answers, and how long the bus takes.
#include <utility>

#include "chip/backends.h"
#include "chip/socket.h"
#include "machine/reset.h"
#include "machine/timeline.h"
#include "pc/ioports.h"
#include "tests/chip/chip_fixture.h"
#include "tests/support/port_log.h"

namespace {

constexpr int kAccessesPerWrite = 1 + 6 + 1 + 35;

// The register writes in a port log, each checked for its exact access pattern.
std::vector<std::pair<int, int>> RegisterWrites(const std::vector<OplPortAccess>& log) {
  std::vector<std::pair<int, int>> writes;
  EXPECT_EQ(log.size() % kAccessesPerWrite, 0u);
  for (std::size_t at = 0; at + kAccessesPerWrite <= log.size(); at += kAccessesPerWrite) {
    const OplPortAccess* a = &log[at];
    EXPECT_TRUE(a[0].write && a[0].port == 0x388) << "write " << writes.size();
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(!a[i].write && a[i].port == 0x388);
    EXPECT_TRUE(a[7].write && a[7].port == 0x389) << "write " << writes.size();
    for (int i = 8; i < kAccessesPerWrite; ++i) EXPECT_TRUE(!a[i].write && a[i].port == 0x388);
    writes.emplace_back(a[0].value, a[7].value);
  }
  return writes;
}

using OplAccessTest = ChipTest;

TEST_F(OplAccessTest, ResetWritesEveryRegisterInOrderWithItsPauses) {
  StartOplPortLog();
  ResetOpl();
  std::vector<std::pair<int, int>> expected = {{0x01, 0x20}, {0x08, 0x00}, {0xBD, 0x00}};
  for (int r = 0x20; r <= 0xF6; ++r) expected.emplace_back(r, 0);
  ASSERT_EQ(expected.size(), 218u);
  EXPECT_EQ(RegisterWrites(OplPortLog()), expected);
}

TEST_F(OplAccessTest, OnlyTheLowByteOfEachArgumentReachesTheChip) {
  struct Case {
    Integer reg, value;
    int sentReg, sentValue;
  };
  const Case cases[] = {
      {0xA0, 0x0120, 0xA0, 0x20},
      {0x1B0, 0x25, 0xB0, 0x25},
      {-1, -1, 0xFF, 0xFF},
      {0x40, static_cast<Integer>(0x8000), 0x40, 0x00},
  };
  for (const Case& c : cases) {
    StartOplPortLog();
    WriteOplRegister(c.reg, c.value);
    const auto writes = RegisterWrites(OplPortLog());
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], std::make_pair(c.sentReg, c.sentValue)) << c.reg << ", " << c.value;
  }
}

TEST_F(OplAccessTest, StatusPortReadsAsAnIdleChipOrAnEmptyBus) {
  const std::pair<const char*, int> cases[] = {
      {"nuked", 0x06}, {"mame", 0x06}, {"woody", 0x06}, {"none", 0xFF}};
  for (const auto& [backend, status] : cases) {
    ASSERT_TRUE(SelectOplBackend(backend));
    ResetOpl();  // a busy chip reads the same: nothing here starts its timers
    EXPECT_EQ(InPort(0x388), status) << backend;
    EXPECT_EQ(InPort(0x389), 0xFF) << backend;  // write-only
  }
}

TEST_F(OplAccessTest, UnknownBackendIsRefusedAndTheChoiceKept) {
  ASSERT_TRUE(SelectOplBackend("woody"));
  EXPECT_FALSE(SelectOplBackend("ken"));
  EXPECT_FALSE(SelectOplBackend(""));
  EXPECT_EQ(InPort(0x388), 0x06);
}

// The demo is paced by the clock, and with a simulated clock the bus time is the
// only time a register write takes: every backend, "none" too, takes the same.
// The pauses cover the chip's settling times, about 3.3 us after an address and
// 23 us after a value; on this bus they last 3.8 us and 21.2 us.
TEST_F(OplAccessTest, EveryBackendTakesTheSameBusTime) {
  double resetTime = -1;
  for (const char* backend : {"nuked", "mame", "woody", "none"}) {
    ResetChip();
    ResetClock();
    ASSERT_TRUE(SelectOplBackend(backend));
    StartOplPortLog();
    ResetOpl();
    if (resetTime < 0) resetTime = MachineTime();
    EXPECT_DOUBLE_EQ(MachineTime(), resetTime) << backend;

    const auto& log = OplPortLog();
    const double addressPhase = log[7].time - log[0].time;
    const double dataPhase = log[kAccessesPerWrite].time - log[7].time;
    EXPECT_NEAR(addressPhase, 3.3e-6, 0.6e-6) << backend;
    EXPECT_NEAR(dataPhase, 23e-6, 2.5e-6) << backend;
  }
}

}  // namespace

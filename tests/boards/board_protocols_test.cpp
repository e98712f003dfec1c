// Each board's bytes as its protocol defines them, and the simulator's decoder held
// to the same strings, so the end-to-end tests' verdicts rest on a decoder known to
// read them right.
#include "boards/board_protocols.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/board_simulator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the writes as a vector by value, so a test can pass a braced list such as {{0x105, 0x00}}
// straight in.
Bytes Encoded(OplBoard board, std::vector<BoardWrite> writes) {
  return EncodeBoardWrites(board, writes);
}

// Keeps the bytes of the steps in order and drops their pauses, so a pause has to be checked on
// the step itself.
Bytes Joined(const std::vector<BoardStep>& steps) {
  Bytes all;
  for (const BoardStep& step : steps) all.insert(all.end(), step.bytes.begin(), step.bytes.end());
  return all;
}

std::vector<BoardArrival> Decoded(OplBoard board, const Bytes& bytes,
                                  std::vector<std::string>* faults = nullptr) {
  // After the board's start, as on the wire: a RetroWave takes no write before it.
  BoardDecoder decoder(board);
  for (std::uint8_t byte : Joined(BoardStart(board))) decoder.Take(byte, 0);
  // The start's own arrivals, such as its write of 105h, are counted here and cut off below, so
  // index 0 of the result is the first arrival from `bytes`.
  const std::size_t started = decoder.arrivals.size();
  for (std::uint8_t byte : bytes) decoder.Take(byte, 0);
  // Faults are not cut the same way: one raised by the start sequence is handed back too.
  if (faults != nullptr) *faults = decoder.faults;
  return {decoder.arrivals.begin() + static_cast<std::ptrdiff_t>(started), decoder.arrivals.end()};
}

TEST(BoardProtocols, OneWriteIsTheBytesTheBoardTakes) {
  struct Case {
    OplBoard board;
    BoardWrite write;
    Bytes wire;
  };
  // The RetroWave bytes carry the payload 42 12 E1 B0 E3 31 FB 31: 64 bits make ten groups of
  // seven, the last padded with six zeros, between 00h and 02h. The first group of 42h is 0100001,
  // sent with its low bit set as 43h. The OPL3 Duo takes three bytes: 80h plus the register's top
  // three bits, then its low six bits with the value's top bit, then the value's low seven. So
  // 1B0h=F1h gives 86h, 61h, 71h, and F5h=80h checks that the value's top bit alone moves into the
  // second byte.
  const Case cases[] = {
      {OplBoard::kRetroWave,
       {0xB0, 0x31},
       {0x00, 0x43, 0x09, 0xB9, 0x37, 0x0F, 0x19, 0xC7, 0xF7, 0x31, 0x81, 0x02}},
      {OplBoard::kOpl2Board, {0xB0, 0x31}, {0xB0, 0x31}},
      {OplBoard::kOpl3Duo, {0x1B0, 0xF1}, {0x86, 0x61, 0x71}},
      {OplBoard::kOpl3Duo, {0x20, 0x01}, {0x80, 0x40, 0x01}},
      {OplBoard::kOpl3Duo, {0xF5, 0x80}, {0x83, 0x6B, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(FactsOf(c.board).name));
    EXPECT_EQ(Encoded(c.board, {c.write}), c.wire);
  }
}

// The set low bit keeps a data byte from ever being 00h or 02h, the marks that open and close a
// transfer.
TEST(BoardProtocols, RetroWaveFramesAnyPayloadInSevenBitGroupsWithTheirLowBitSet) {
  EXPECT_EQ(RetroWaveTransfer(Bytes{0x00}), (Bytes{0x00, 0x01, 0x01, 0x02}));
  std::mt19937 random(7);
  // From the empty payload, which is the two marks alone, past several multiples of seven, where
  // the groups come out even and need no padding. The fixed seed gives the same payloads on every
  // run.
  for (std::size_t n = 0; n <= 40; ++n) {
    Bytes payload(n);
    for (std::uint8_t& byte : payload) byte = static_cast<std::uint8_t>(random());
    const Bytes wire = RetroWaveTransfer(payload);
    // Rounded up to whole groups: 1 byte is 8 bits, so 2 groups and 4 bytes in all; 7 bytes are 56
    // bits, so exactly 8 groups and 10 bytes.
    ASSERT_EQ(wire.size(), (8 * n + 6) / 7 + 2) << n << " bytes";
    EXPECT_EQ(wire.front(), 0x00);
    EXPECT_EQ(wire.back(), 0x02);
    for (std::size_t k = 1; k + 1 < wire.size(); ++k) EXPECT_EQ(wire[k] & 1, 1) << n << ", " << k;
  }
}

TEST(BoardProtocols, StartAndResetAreTheBoardsOwnSequences) {
  // The RetroWave: the zero transfer, then each expander's IOCON, IODIR and GPIO.
  Bytes retroWave = RetroWaveTransfer(Bytes{0x00});
  // Eight expander addresses, 40h to 4Eh in steps of two, with three transfers each. The whole
  // string is compared, so their order counts as well as their content.
  for (std::uint8_t op = 0x40; op <= 0x4E; op += 2) {
    for (const Bytes& payload :
         {Bytes{op, 0x0A, 0x28, 0x28}, Bytes{op, 0x00, 0x00, 0x00}, Bytes{op, 0x12, 0xFF, 0xFF}}) {
      const Bytes transfer = RetroWaveTransfer(payload);
      retroWave.insert(retroWave.end(), transfer.begin(), transfer.end());
    }
  }
  // The two differ in one bit, which goes low and then high again.
  for (const Bytes& payload : {Bytes{0x42, 0x12, 0xFE, 0x00}, Bytes{0x42, 0x12, 0xFF, 0x00}}) {
    const Bytes transfer = RetroWaveTransfer(payload);
    retroWave.insert(retroWave.end(), transfer.begin(), transfer.end());
  }
  const Bytes opl2Mode = Encoded(OplBoard::kRetroWave, {{0x105, 0x00}});
  retroWave.insert(retroWave.end(), opl2Mode.begin(), opl2Mode.end());
  EXPECT_EQ(Joined(BoardStart(OplBoard::kRetroWave)), retroWave);

  EXPECT_EQ(Joined(BoardStart(OplBoard::kOpl2Board)), (Bytes{0xFF, 0xA5}));
  // Read as Duo writes, these are FFh=A5h, the same reset pair the OPL2 board takes, and then
  // 105h=00h.
  EXPECT_EQ(Joined(BoardStart(OplBoard::kOpl3Duo)), (Bytes{0x83, 0x7F, 0x25, 0x84, 0x0A, 0x00}));
  EXPECT_EQ(Joined(BoardReset(OplBoard::kOpl3Duo)), (Bytes{0x83, 0x7F, 0x25}));
  // The OPL2 Audio Board's firmware needs 2 ms after its reset before the next write.
  const std::vector<BoardStep> opl2Reset = BoardReset(OplBoard::kOpl2Board);
  ASSERT_EQ(opl2Reset.size(), 1u);
  EXPECT_EQ(opl2Reset[0].bytes, (Bytes{0xFF, 0xA5}));
  EXPECT_GE(opl2Reset[0].pauseSeconds, 0.002);
}

TEST(BoardProtocols, ARowOfWritesIsOneTransferAndTheDecoderGetsEveryWriteBack) {
  std::vector<BoardWrite> row;
  // Each B0h+ch register is written twice with different values, so an encoder that merged or
  // reordered writes to one register would fail here.
  for (int ch = 0; ch < 5; ++ch) {
    row.push_back({static_cast<std::uint16_t>(0xB0 + ch), 0x00});
    row.push_back({static_cast<std::uint16_t>(0xA0 + ch), static_cast<std::uint8_t>(0x59 + ch)});
    row.push_back({static_cast<std::uint16_t>(0xB0 + ch), 0x2D});
  }
  for (OplBoard board : {OplBoard::kRetroWave, OplBoard::kOpl2Board, OplBoard::kOpl3Duo}) {
    SCOPED_TRACE(std::string(FactsOf(board).name));
    std::vector<std::string> faults;
    const std::vector<BoardArrival> back = Decoded(board, Encoded(board, row), &faults);
    {
      EXPECT_TRUE(faults.empty()) << faults.front();
      // Stops the test on a wrong count, since the loop below indexes both lists by the same k.
      ASSERT_EQ(back.size(), row.size());
      for (std::size_t k = 0; k < row.size(); ++k) {
        EXPECT_EQ(back[k].reg, row[k].reg) << k;
        EXPECT_EQ(back[k].value, row[k].value) << k;
        EXPECT_EQ(back[k].transfer, back[0].transfer) << k;
      }
    }
  }
  // 15 writes: 2 + 90 payload bytes, 108 on the wire, one 00h.
  EXPECT_EQ(Encoded(OplBoard::kRetroWave, row).size(), 108u);
}

TEST(BoardProtocols, ALongBatchIsCutIntoAsFewRetroWaveTransfersAsItTakes) {
  // A full transfer and one write more: the first must stay whole, the second must spill into
  // exactly one further transfer. All the writes are alike, and repeats must still come back one
  // by one.
  for (std::size_t count : {kRetroWaveWritesPerTransfer, kRetroWaveWritesPerTransfer + 1}) {
    std::vector<BoardWrite> writes(count, BoardWrite{0x40, 0x3F});
    const Bytes wire = Encoded(OplBoard::kRetroWave, writes);
    const std::vector<BoardArrival> back = Decoded(OplBoard::kRetroWave, wire);
    ASSERT_EQ(back.size(), count);
    EXPECT_EQ(back.back().transfer - back.front().transfer + 1,
              count > kRetroWaveWritesPerTransfer ? 2 : 1)
        << count;
    EXPECT_LT(wire.size(), 8192u / 2);  // well under what the board takes at once
  }
}

TEST(BoardProtocols, SecondBankOnAnOpl3AndNowhereOnAnOpl2) {
  const std::vector<BoardWrite> writes = {{0x1B0, 0xF1}, {0x0B0, 0x31}};
  for (OplBoard board : {OplBoard::kRetroWave, OplBoard::kOpl3Duo}) {
    // The bank travels in the encoded bytes: on the Duo 1B0h begins with 86h and 0B0h with 82h.
    // Both orders of bank in one batch must keep their own register number.
    const std::vector<BoardArrival> back = Decoded(board, Encoded(board, writes));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].reg, 0x1B0);
    EXPECT_EQ(back[1].reg, 0x0B0);
  }
  // The OPL2 board would take 1B0h as B0h, and play it.
  EXPECT_EQ(Encoded(OplBoard::kOpl2Board, writes), (Bytes{0xB0, 0x31}));
}

TEST(BoardProtocols, TheDecoderRefusesWhatTheProtocolDoesNotAllow) {
  struct Case {
    OplBoard board;
    Bytes wire;
    const char* fault;
  };
  // In turn: 42h has its low bit clear; 43h comes with no 00h before it; the payload ends after
  // E3h, before the value that belongs to register B0h; and a second 86h, with its high bit set,
  // stands where the third byte of a write is due.
  const Case cases[] = {
      {OplBoard::kRetroWave, {0x00, 0x42, 0x02}, "low bit"},
      {OplBoard::kRetroWave, {0x43, 0x02}, "outside a transfer"},
      {OplBoard::kRetroWave, RetroWaveTransfer(Bytes{0x42, 0x12, 0xE1, 0xB0, 0xE3}),
       "half an A/B pair"},
      {OplBoard::kOpl3Duo, {0x86, 0x61, 0x86, 0x61, 0x71}, "out of step"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> faults;
    Decoded(c.board, c.wire, &faults);
    ASSERT_FALSE(faults.empty()) << c.fault;
    // One bad byte may raise several faults, so the expected one may stand anywhere in the list.
    bool named = false;
    for (const std::string& fault : faults)
      named = named || fault.find(c.fault) != std::string::npos;
    EXPECT_TRUE(named) << c.fault << ": " << faults.front();
  }
}

TEST(BoardChoices, TheOplOptionNamesABoardAndItsDevice) {
  struct Case {
    const char* opl;
    bool board;
    OplBoard kind;
    const char* device;
    const char* error;  // part of it
  };
  // The name ends at the first colon, so a device path may hold colons of its own. A name that is
  // no board's gives neither a choice nor an error, even with a device after it, which leaves main
  // free to try it as an emulator. A board's name with an empty device is an error. The kind in
  // the rows without a board is only a filler and is not compared.
  const Case cases[] = {
      {"retrowave:/dev/ttyACM0", true, OplBoard::kRetroWave, "/dev/ttyACM0", ""},
      {"opl2board:/dev/ttyUSB1", true, OplBoard::kOpl2Board, "/dev/ttyUSB1", ""},
      {"opl3duo:/dev/serial/by-id/usb-x:y", true, OplBoard::kOpl3Duo, "/dev/serial/by-id/usb-x:y",
       ""},
      {"nuked", false, OplBoard::kRetroWave, "", ""},
      {"woody:/dev/ttyACM0", false, OplBoard::kRetroWave, "", ""},
      {"opl3duo:", false, OplBoard::kRetroWave, "", "needs the board's device"},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<BoardChoice> choice = ParseBoardChoice(c.opl, error);
    ASSERT_EQ(choice.has_value(), c.board) << c.opl;
    if (choice) {
      EXPECT_EQ(choice->board, c.kind) << c.opl;
      EXPECT_EQ(choice->device, c.device) << c.opl;
    }
    EXPECT_EQ(error.empty(), *c.error == 0) << c.opl << ": " << error;
    // An empty expected text is found in any string, so this line only tests the rows that name an
    // error; the line above holds the others to an empty one.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.opl << ": " << error;
  }
}

}  // namespace

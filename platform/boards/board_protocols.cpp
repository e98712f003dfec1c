#include "boards/board_protocols.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kRetroWaveStart = 0x00;
constexpr std::uint8_t kRetroWaveEnd = 0x02;
constexpr int kRetroWaveGroupBits = 7;

// The MCP23S17 expanders: write opcodes 40h (address 0) to 4Eh (address 7); the
// chip hangs on the one at 42h. IOCON 28h: sequential addressing off (so the
// expander toggles between GPIOA and GPIOB) and hardware addresses on.
constexpr std::uint8_t kFirstExpander = 0x40;
constexpr std::uint8_t kLastExpander = 0x4E;
constexpr std::uint8_t kChipExpander = 0x42;
constexpr std::uint8_t kIocon = 0x0A;
constexpr std::uint8_t kIoconSetting = 0x28;
constexpr std::uint8_t kIodir = 0x00;  // 00h: every pin an output
constexpr std::uint8_t kGpio = 0x12;

// The chip's control lines on GPIOA: bit 0 /IC, bit 1 A0, bit 2 A1, bits 3-4 the
// strobes (/CS, /WR), low while a byte is being written. FFh: idle.
constexpr std::uint8_t kLinesAddress = 0xE1;  // A0 = 0: the register number
constexpr std::uint8_t kLinesData = 0xE3;     // A0 = 1: its value
constexpr std::uint8_t kLinesBank1 = 0x04;    // A1 = 1: the OPL3's second bank
constexpr std::uint8_t kLinesLatch = 0xFB;    // strobes released: the chip takes it
constexpr std::uint8_t kLinesReset = 0xFE;    // /IC low
constexpr std::uint8_t kLinesIdle = 0xFF;

// The OPL2 Audio Board's and the Duo!'s firmware both take register FFh = A5h
// (no chip register) as "reset the chip".
constexpr std::uint8_t kResetRegister = 0xFF;
constexpr std::uint8_t kResetValue = 0xA5;
constexpr double kResetPauseSeconds = 0.002;

constexpr std::uint8_t kDuoSync = 0x80;  // only a write's first byte has bit 7 set

constexpr std::uint16_t kOpl3Mode = 0x105;  // bit 0: OPL3 mode; 0 is OPL2-compatible
constexpr std::uint16_t kSecondBank = 0x100;

void AppendRetroWave(BoardBytes& out, std::span<const std::uint8_t> payload) {
  const BoardBytes transfer = RetroWaveTransfer(payload);
  out.insert(out.end(), transfer.begin(), transfer.end());
}

void AppendDuo(BoardBytes& out, BoardWrite write) {
  out.push_back(static_cast<std::uint8_t>(kDuoSync | (write.reg >> 6)));
  out.push_back(static_cast<std::uint8_t>(((write.reg & 0x3F) << 1) | (write.value >> 7)));
  out.push_back(static_cast<std::uint8_t>(write.value & 0x7F));
}

}  // namespace

BoardBytes RetroWaveTransfer(std::span<const std::uint8_t> payload) {
  BoardBytes out{kRetroWaveStart};
  unsigned bits = 0;  // not yet sent, in the low `count` bits
  int count = 0;
  for (std::uint8_t byte : payload) {
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= kRetroWaveGroupBits) {
      count -= kRetroWaveGroupBits;
      out.push_back(static_cast<std::uint8_t>((((bits >> count) & 0x7F) << 1) | 1));
    }
  }
  if (count > 0) {
    out.push_back(
        static_cast<std::uint8_t>((((bits << (kRetroWaveGroupBits - count)) & 0x7F) << 1) | 1));
  }
  out.push_back(kRetroWaveEnd);
  return out;
}

BoardBytes EncodeBoardWrites(OplBoard board, std::span<const BoardWrite> writes) {
  BoardBytes out;
  switch (board) {
    case OplBoard::kRetroWave:
      for (std::size_t first = 0; first < writes.size(); first += kRetroWaveWritesPerTransfer) {
        const std::size_t last = std::min(writes.size(), first + kRetroWaveWritesPerTransfer);
        BoardBytes payload{kChipExpander, kGpio};
        for (std::size_t k = first; k < last; ++k) {
          const std::uint8_t bank = writes[k].reg >= kSecondBank ? kLinesBank1 : 0;
          const auto reg = static_cast<std::uint8_t>(writes[k].reg);
          payload.insert(payload.end(), {static_cast<std::uint8_t>(kLinesAddress | bank), reg,
                                         static_cast<std::uint8_t>(kLinesData | bank),
                                         writes[k].value, kLinesLatch, writes[k].value});
        }
        AppendRetroWave(out, payload);
      }
      break;
    case OplBoard::kOpl2Board:
      for (BoardWrite write : writes) {
        if (write.reg >= kSecondBank) continue;
        out.push_back(static_cast<std::uint8_t>(write.reg));
        out.push_back(write.value);
      }
      break;
    case OplBoard::kOpl3Duo:
      for (BoardWrite write : writes) AppendDuo(out, write);
      break;
  }
  return out;
}

std::vector<BoardStep> BoardReset(OplBoard board) {
  switch (board) {
    case OplBoard::kRetroWave: {
      // A pulse on /IC: low, then high again.
      BoardBytes bytes;
      AppendRetroWave(bytes, BoardBytes{kChipExpander, kGpio, kLinesReset, 0x00});
      AppendRetroWave(bytes, BoardBytes{kChipExpander, kGpio, kLinesIdle, 0x00});
      return {{bytes, 0}};
    }
    case OplBoard::kOpl2Board:
      return {{{kResetRegister, kResetValue}, kResetPauseSeconds}};
    case OplBoard::kOpl3Duo: {
      BoardBytes bytes;
      AppendDuo(bytes, {kResetRegister, kResetValue});
      return {{bytes, kResetPauseSeconds}};
    }
  }
  return {};
}

std::vector<BoardStep> BoardStart(OplBoard board) {
  std::vector<BoardStep> steps;
  if (board == OplBoard::kRetroWave) {
    // A transfer of one zero byte puts the board's framing in step.
    BoardBytes bytes;
    AppendRetroWave(bytes, BoardBytes{0x00});
    for (int opcode = kFirstExpander; opcode <= kLastExpander; opcode += 2) {
      const auto op = static_cast<std::uint8_t>(opcode);
      AppendRetroWave(bytes, BoardBytes{op, kIocon, kIoconSetting, kIoconSetting});
      AppendRetroWave(bytes, BoardBytes{op, kIodir, 0x00, 0x00});
      AppendRetroWave(bytes, BoardBytes{op, kGpio, kLinesIdle, kLinesIdle});
    }
    steps.push_back({bytes, 0});
  }
  for (BoardStep& step : BoardReset(board)) steps.push_back(std::move(step));
  if (FactsOf(board).opl3) {
    const BoardWrite opl2Mode[] = {{kOpl3Mode, 0x00}};
    steps.push_back({EncodeBoardWrites(board, opl2Mode), 0});
  }
  return steps;
}

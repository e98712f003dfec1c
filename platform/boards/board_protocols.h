// The bytes each OPL board takes on its serial line: pure functions from register
// writes to what goes on the wire, and the start and reset of each board.
//
// RetroWave OPL3: a transfer is 00h, the payload as a bit stream (most significant
//   bit first) cut into 7-bit groups each sent as (group << 1) | 1, the last padded
//   with zeros, then 02h. The payload is an SPI write to an MCP23S17 I/O expander:
//   its opcode (42h), the register GPIOA (12h), then pairs (GPIOA: the chip's control
//   lines, GPIOB: its data bus), the expander toggling between the two ports. One
//   register write is three pairs: address, data, and the strobe's release.
// OPL2 Audio Board: each write is the two bytes register, value; no framing.
// OPL3 Duo!: three bytes a write, only the first with bit 7 set, so a receiver that
//   lost a byte finds its place again at the next write.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "boards/opl_boards.h"

using BoardBytes = std::vector<std::uint8_t>;

// A register write as a board takes it: bank 1 of an OPL3 is 100h-1F5h.
struct BoardWrite {
  std::uint16_t reg;
  std::uint8_t value;
};

// RetroWave's framing of one payload: ceil(8n / 7) + 2 bytes for n payload bytes.
BoardBytes RetroWaveTransfer(std::span<const std::uint8_t> payload);

// The most writes one RetroWave transfer carries: 2 + 6 * 500 payload bytes are
// 3,433 on the wire, well under the 8 KB the board takes at once.
constexpr std::size_t kRetroWaveWritesPerTransfer = 500;

// A batch of writes (a row of the song) on the wire, in as few transfers as the
// protocol allows: one RetroWave transfer per kRetroWaveWritesPerTransfer, the
// others' writes back to back. An OPL2 has no second bank: its writes are left out.
BoardBytes EncodeBoardWrites(OplBoard board, std::span<const BoardWrite> writes);

// A part of a board's start or end: bytes, then a pause before anything follows.
struct BoardStep {
  BoardBytes bytes;
  double pauseSeconds = 0;
};

// The chip's reset (the OPL2 Audio Board's firmware wants 2 ms after it; the Duo!
// is given the same).
std::vector<BoardStep> BoardReset(OplBoard board);

// What is sent when the port opens, before any register write: the board's own
// start (the RetroWave's framing reset and its expanders set up), the chip's reset,
// and on an OPL3 register 105h = 0. That is the OPL2-compatible mode, in which the
// chip plays bank 0 as an OPL2 would, on both outputs: with 105h bit 0 set, every
// channel would need C0h bits 4-5 to be heard at all, and an OPL2 program leaves
// them zero. The reset already clears 105h; it is written anyway, because the
// board's firmware, not the program, decides what its reset command does.
std::vector<BoardStep> BoardStart(OplBoard board);

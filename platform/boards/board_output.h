// A real OPL board as an output of the chip, beside (in place of) the live sound.
//
// Every register write reaches the board at its machine time plus a few
// milliseconds, in the order the socket delivered them, each row's writes in one
// go; a thread of its own sends them on the steady clock, so the frame loop only
// queues. The queue is bounded: a board that stops taking bytes, or a device that
// disappears, is told of in one line and the run plays on silent. Opening starts
// and resets the board; finishing keys off every voice still sounding, lets the
// release ring for the time the socket gives, and resets the chip again, so the
// board never drones on after the program.
#pragma once
#include <memory>

#include "boards/opl_boards.h"
#include "chip/chip_output.h"

// How long after its machine time a write is sent: enough for a row's writes, made
// within microseconds of each other, to be queued before the first is due.
constexpr double kBoardLatencySeconds = 0.005;

// The board's output, with the chip brought up to `chip`'s registers after its
// start; null, after one line on standard error, when the port cannot be opened.
std::unique_ptr<ChipOutput> MakeBoardOutput(const BoardChoice& choice, const ChipSnapshot& chip);

// The FM chip socket: a card in one of the PC's expansion slots that answers ports
// 388h and 389h, with an emulated YM3812 behind it, and the outputs its writes go to.
//
// A write to 388h latches a register address, a write to 389h delivers the value to
// the chip, a read of 388h returns the status (an idle YM3812 reads 06h in its low
// bits). Every delivered write goes to every output with its machine time, and each
// output runs its own emulator up to that moment before applying it, so every write
// is heard at its own time.
//
// Each access takes bus time as on a PC: a read of the status port 0.6 us, a write
// 0.2 us, so an address write with its 6 status reads lasts 3.8 us and a data write
// with its 35 reads 21.2 us. "none" takes the same time, so it paces the same.
#pragma once
#include <memory>
#include <string_view>

#include "chip/chip_output.h"
#include "machine/bus.h"

// Backends: "nuked" (default), "mame", "woody", "none". False for an unknown name.
// The choice holds for the outputs started after it.
bool SelectOplBackend(std::string_view name);

// Puts the socket into a slot of the PC's bus (ResetChip does it too).
void InsertOplSocket();
// The socket's card, for a harness that watches the bus.
BusCard OplSocketCard();

// The chip as it stands now, for an output that starts now.
ChipSnapshot ChipNow();
// The output receives every write from now on; false (and nothing added) for none.
bool AddChipOutput(std::unique_ptr<ChipOutput> output);
// Takes the output out of the socket and drops it unfinished: it hears nothing more
// (a recording that stops, which completes its file itself). An output may take
// itself out from within one of its own calls; it is dropped once the socket has
// gone through its outputs.
// Nothing happens for one that is not in the socket.
void RemoveChipOutput(const ChipOutput* output);
// Renders the output up to now, finishes and closes it, and drops it; false if it
// could not be written completely.
bool FinishChipOutput(const ChipOutput* output);
// Brings every output up to now; a recording's file is brought up to date every half
// second of it. An offline render calls it at every frame.
void UpdateChipOutputs();
// True once an output has failed a write (a full disk) or reached its format's
// limit; the reason has been reported. What is rendered after it would be lost.
bool ChipOutputFailed();
// Renders up to now, finishes and closes every output. False if an output could not
// be written completely (each failure has been reported on standard error). A second
// call finds nothing left to finish.
bool FinishChipOutputs();
// Keys off every voice still sounding, as every output hears it: the start of the
// end, for a host that finishes some outputs of its own before the chip's others.
void KeyOffChipVoices();
// The end of the run: keys off every voice still sounding, then renders every output
// on for the release (kEndFadeSeconds past now), so that each instrument rings out at
// its own release rate, and finishes and closes them as FinishChipOutputs does.
bool ReleaseAndFinishChipOutputs();
// Back to the state at program start, dropping every output unfinished, with the
// socket in its slot (tests).
void ResetChip();

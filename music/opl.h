// Register access to the FM chip through ports 388h and 389h.
#pragma once
#include "pc/types.h"

// Only the low 8 bits of each argument reach the chip.
void WriteOplRegister(Integer reg, Integer value);
// Every channel keyed off, every operator and channel setting 0, waveform select on.
void ResetOpl();

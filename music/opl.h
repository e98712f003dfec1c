// Register access to the FM chip through ports 388h and 389h.
#pragma once
#include "platform/types.h"

void WriteOplRegister(Integer reg, Integer value);
void ResetOpl();

// The row player: waits for the row's time, plays it; its wait paces every frame.
#pragma once
#include "platform/types.h"

extern Real LastTickTime;

void PlayRow();
void ResetPlayer();  // tests

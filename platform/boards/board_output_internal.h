// The board output with the time after which a port that takes no byte has stopped
// chosen, for tests: one that never gives up on the port shows that the caller's
// writes never wait for it.
#pragma once
#include <memory>

#include "boards/board_output.h"

// A port that takes no byte for this long has stopped.
constexpr double kBoardStallSeconds = 1.0;

std::unique_ptr<ChipOutput> MakeBoardOutputStallingAfter(const BoardChoice& choice,
                                                         const ChipSnapshot& chip,
                                                         double stallSeconds);

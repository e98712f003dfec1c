// The chip's outputs' problems, told on standard error as they happen.
#pragma once
#include <string_view>

// Writes a line "galvorine: <text>" to standard error (the program's own name:
// machine/program_name.h).
void ReportChipProblem(std::string_view text);
// Called before each such line (from any thread), so that a line a host keeps on
// the terminal, such as a render's progress, makes room for it.
void SetBeforeChipReport(void (*before)());

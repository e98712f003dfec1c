// The demo's words: the two scroll messages, the caption and the exit banner.
#pragma once
#include <array>
#include <string>
#include <string_view>

// The text the scroller shows: message 1 in Phase 1, message 2 in Phase 2.
extern std::string ScrollText;

// 192 characters, codes 32 to 121, no blank at either end.
extern const std::string_view Message1;
// Message 2 is kept as four pieces of 199, 172, 78 and 104 characters, joined in
// this order when Phase 2 begins; it begins with 4 blanks and ends with 43.
extern const std::array<std::string_view, 4> Message2Pieces;
// 40 characters: one whole text row of the graphics screen.
extern const std::string_view Caption;
// Four lines of code page 437 blocks (DBh, DCh, DFh) and blanks.
extern const std::array<std::string_view, 4> BannerLines;

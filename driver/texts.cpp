#include "driver/texts.h"

std::string ScrollText;

// Message 1 runs once while the title stands still. Its last character becomes
// current as Phase 1 ends and is never drawn, so the sentence closes one character
// early and the final '!' is only a spare.
const std::string_view Message1 =
    "Hello and welcome to GALVORINE! Enjoy a little intro in the old style: a wireframe "
    "title, big shaded letters, running dots and five voices of FM music. Hold on tight, "
    "the title will now spin!!";

// Message 2 loops for ever. The four blanks in front and the 43 behind make a gap
// of 47 blank characters, more than two and a half screen widths, between passes.
const std::array<std::string_view, 4> Message2Pieces = {
    "    Credits... The logo: 125 points and 162 edges, turned and projected in 16-bit integer "
    "maths. The scroller: each letter printed in invisible ink, read back dot by dot and "
    "laid out in four greens. ",
    "The dot trails: two rows of grey and white sparks, every new dot at a random height. The "
    "FM player: five voices on a YM3812 chip, one row per frame, paced by the PC clock. ",
    "The song \"breath\": written note by note for this intro, in a loop of 64 rows. ",
    "Greetings to all coders, musicians and artists of the scene!!"
    "                                           ",
};

const std::string_view Caption = "All of it home-made, even the FM player!";

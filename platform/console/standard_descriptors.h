// Descriptors 0, 1 and 2 at program start.
#pragma once

// Opens /dev/null on each of standard input, output and error that is closed, so
// that the next file the program opens cannot take its number: with descriptor 1
// closed, the first recording opened would be 1, and every line for standard
// output would land in its samples. Call first thing in main. A descriptor that
// cannot be opened even on /dev/null ends the program with exit code 125 (nothing
// else is safe to do: not even a message has anywhere to go).
void KeepStandardDescriptorsOpen();

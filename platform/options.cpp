// The options in force for this run.
#include "platform/options.h"

// The one shared instance, built with the defaults on first use. It is returned by reference, so
// main puts the parsed options in force by assigning to it.
PlatformOptions& Options() {
  static PlatformOptions options;
  return options;
}

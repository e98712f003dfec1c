// galvorine-icon SIZE FILE.png: the program's icon at SIZE x SIZE pixels, drawn by
// the logo's own code (icon/logo_icon.h); the build writes the usual icon sizes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/printable.h"
#include "console/standard_descriptors.h"
#include "icon/logo_icon.h"
#include "recorders/png_writer.h"

int main(int argc, char** argv) {
  KeepStandardDescriptorsOpen();
  const int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 1 || size > 1024) {
    std::fprintf(stderr, "usage: galvorine-icon SIZE FILE.png  (SIZE 1 to 1024)\n");
    return 2;
  }
  const LogoIcon icon = DrawLogoIcon(size);
  std::string error;
  if (!WriteIndexedPng(argv[2], icon.size, icon.size, icon.pixels, icon.palette,
                       PixelShape::kSquare, error)) {
    std::fprintf(stderr, "galvorine-icon: %s\n", PrintableText(error).c_str());
    return 1;
  }
  return 0;
}

// galvorine-model: the logo's readable form to the C++ source that holds its
// encoded pieces.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/model/model_text.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs(
        "usage: galvorine-model LETTERS.txt [OUT.cpp]   the encoded model as C++ source\n"
        "                                              (standard output without OUT.cpp)\n",
        stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "galvorine-model: cannot read %s\n", argv[1]);
    return 1;
  }
  // Read in blocks: a folder opens but cannot be read, and must not pass for an
  // empty text.
  std::string text;
  char block[4096];
  while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, in.gcount());
  if (in.bad()) {
    std::fprintf(stderr, "galvorine-model: cannot read %s\n", argv[1]);
    return 1;
  }

  std::string source;
  try {
    source = GenerateModelSource(EncodeModel(ParseModelText(text, argv[1]), argv[1]));
  } catch (const ModelTextError& e) {
    std::fprintf(stderr, "galvorine-model: %s\n", e.what());
    return 1;
  }

  if (argc == 2) {
    std::cout << source;
    return std::cout ? 0 : 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << source;
  out.close();
  if (!out) {
    std::fprintf(stderr, "galvorine-model: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

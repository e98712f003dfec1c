// galvorine-model: the logo's readable form to the C++ source that holds its
// encoded pieces.
#include <cstdio>
#include <string>

#include "console/printable.h"
#include "console/standard_descriptors.h"
#include "model/model_text.h"
#include "toolcommon/tool_files.h"

// Exits 0 once the source is written, 1 when reading, encoding or writing fails, and 2 for a
// command line it refuses.
int main(int argc, char** argv) {
  KeepStandardDescriptorsOpen();
  if (argc < 2 || argc > 3) {
    std::fputs(
        "usage: galvorine-model LETTERS.txt [OUT.cpp]   the encoded model as C++ source\n"
        "                                              (standard output without OUT.cpp)\n",
        stderr);
    return 2;
  }
  try {
    const std::vector<std::uint8_t> bytes = ReadToolInput(argv[1]);
    const std::string text(bytes.begin(), bytes.end());
    // The whole source is built before any output is touched, so a mistake in the letters leaves
    // an existing OUT.cpp as it was.
    const std::string source =
        GenerateModelSource(EncodeModel(ParseModelText(text, argv[1]), argv[1]));
    if (argc == 2) {
      WriteToolStandardOutput(source);
    } else {
      // Replaced whole: a build never compiles half a model.
      const std::vector<std::uint8_t> out(source.begin(), source.end());
      // ToolOutput only views the bytes, so out must live until WriteToolOutputs returns.
      const ToolOutput outputs[] = {{argv[2], out}};
      WriteToolOutputs(outputs);
    }
  } catch (const ToolOutputIsInput& e) {
    // This handler has to stand before the one for std::exception, a base of ToolOutputIsInput,
    // which would otherwise catch it and exit 1.
    std::fprintf(stderr, "galvorine-model: %s\n", PrintableText(e.what()).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "galvorine-model: %s\n", PrintableText(e.what()).c_str());
    return 1;
  }
  return 0;
}

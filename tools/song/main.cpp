// galvorine-song: the song's text form to its two memory-image files and back, and
// its loop rendered to a WAV file through the demo's own loader, row player and chip.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/tool_files.h"
#include "tools/common/tool_text.h"
#include "tools/song/memory_image.h"
#include "tools/song/render.h"
#include "tools/song/song_text.h"

namespace {

constexpr const char* kUsage =
    "usage: galvorine-song compile SONG.song BASE   text to BASE.MTP and BASE.MTI\n"
    "       galvorine-song dump BASE [SONG.song]    BASE.MTP and BASE.MTI to text (standard\n"
    "                                               output without SONG.song)\n"
    "       galvorine-song render BASE OUT.wav [--loops N] [--opl NAME] [--rows]\n"
    "                                               N passes of the loop (default 2) played\n"
    "                                               by the demo's row player; --rows prints\n"
    "                                               each row and its time in seconds\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

std::string ReadText(const std::string& path) {
  auto bytes = ReadWholeFile(path);
  return {bytes.begin(), bytes.end()};
}

// The two files as a pair: the demo must never find a new pattern file beside an old
// instrument file, so either both are replaced or neither is.
int Compile(const std::string& source, const std::string& base) {
  SongTables tables = CompileSongText(ReadText(source), source);
  const std::vector<std::uint8_t> pattern = MakeMemoryImage(tables.pattern);
  const std::vector<std::uint8_t> instruments = MakeMemoryImage(tables.instruments);
  const ToolOutput outputs[] = {{base + ".MTP", pattern}, {base + ".MTI", instruments}};
  WriteToolOutputs(outputs);
  return 0;
}

int Dump(const std::string& base, const std::string& target) {
  SongTables tables;
  ReadMemoryImage(ReadWholeFile(base + ".MTP"), tables.pattern, base + ".MTP");
  ReadMemoryImage(ReadWholeFile(base + ".MTI"), tables.instruments, base + ".MTI");
  std::string text = DumpSongText(tables);
  if (target.empty()) {
    WriteToolStandardOutput(text);
  } else {
    WriteWholeFile(target, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  return 0;
}

int Render(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  RenderRequest request{args[0], args[1]};
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--rows") {
      request.listRows = true;
    } else if (args[i] == "--loops" && i + 1 < args.size()) {
      const std::string& value = args[++i];
      int loops = 0;
      const char* end = value.data() + value.size();
      const auto [stop, failure] = std::from_chars(value.data(), end, loops);
      if (value.empty() || failure != std::errc() || stop != end || loops < 1 || loops > 1000) {
        std::fprintf(stderr, "galvorine-song: --loops wants 1 to 1000, not '%s'\n",
                     ShownWord(value).c_str());
        return 2;
      }
      request.loops = loops;
    } else if (args[i] == "--opl" && i + 1 < args.size()) {
      request.backend = args[++i];
    } else {
      return Usage();
    }
  }
  return RenderSong(request);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  std::string command = args[0];
  args.erase(args.begin());
  try {
    if (command == "compile" && args.size() == 2) return Compile(args[0], args[1]);
    if (command == "dump" && (args.size() == 1 || args.size() == 2))
      return Dump(args[0], args.size() == 2 ? args[1] : "");
    if (command == "render") return Render(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "galvorine-song: %s\n", PrintableText(error.what()).c_str());
    return 1;
  }
  return Usage();
}

// galvorine-song: the song's text form to its two memory-image files and back; its
// loop rendered to a WAV file, played through the sound card while its text is
// edited, or exported as a looping VGM, all through the demo's own loader, row
// player and chip.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/printable.h"
#include "console/standard_descriptors.h"
#include "machine/program_name.h"
#include "song/instrument_file.h"
#include "song/loop_vgm.h"
#include "song/memory_image.h"
#include "song/play.h"
#include "song/render.h"
#include "song/song_text.h"
#include "toolcommon/tool_files.h"
#include "toolcommon/tool_text.h"

namespace {

constexpr const char* kUsage =
    "usage: galvorine-song compile SONG.song BASE   text to BASE.MTP and BASE.MTI\n"
    "       galvorine-song dump BASE [SONG.song]    BASE.MTP and BASE.MTI to text (standard\n"
    "                                               output without SONG.song)\n"
    "       galvorine-song render SONG OUT.wav [--loops N] [--fade SECONDS] [--rows] [VOICES]\n"
    "                                               N passes of the loop (default 2) played\n"
    "                                               by the demo's row player into a WAV file;\n"
    "                                               --fade goes on playing that long after\n"
    "                                               them while the sound fades to silence;\n"
    "                                               --rows prints each row of the passes and\n"
    "                                               the time it starts in seconds\n"
    "       galvorine-song play SONG.song [VOICES]  the song through the sound card, reloaded\n"
    "                                               whenever the file is saved; Ctrl-C stops\n"
    "       galvorine-song vgm SONG.song OUT.vgm    the 64-row loop as a VGM file that loops\n"
    "                                               for ever, tagged with the song's title\n"
    "                                               and author (OUT.vgz: gzip-compressed)\n"
    "       galvorine-song instrument export SONG.song VOICE FILE.sbi\n"
    "       galvorine-song instrument import SONG.song VOICE FILE.sbi\n"
    "                                               instrument VOICE (0 to 4) to or from an\n"
    "                                               SBI file, as instrument editors and banks\n"
    "                                               keep them; import rewrites only that\n"
    "                                               instrument's lines of the text\n"
    "\n"
    "SONG is a song text (NAME.song) or the base name of the song files BASE.MTP and\n"
    "BASE.MTI. VOICES picks among voices 0 to 4, numbered as the song's instruments\n"
    "and channels are and as the offline render names its stems (voice0.wav to\n"
    "voice4.wav):\n"
    "  --from ROW     start at row ROW (0-63), the notes held there struck first\n"
    "  --solo LIST    hear only these voices (comma-separated: --solo 2,4)\n"
    "  --mute LIST    silence these voices (--mute 1)\n"
    "  --opl NAME     the chip emulator: nuked (default), mame, woody; for play also\n"
    "                 a real board: retrowave:DEVICE, opl2board:DEVICE, opl3duo:DEVICE\n";

// Returns 2, the status of a command line that cannot be carried out, so that callers can write
// `return Usage();`. Most failures met during the work end in 1, from main's last handler.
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
  // The text is compiled and both images are built before anything is written, so a mistake in the
  // text, which throws, leaves both files alone.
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
  // main passes an empty target when the command line has no SONG.song.
  if (target.empty()) {
    WriteToolStandardOutput(text);
  } else {
    WriteWholeFile(target, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  return 0;
}

// The options render and play share: --from, --solo, --mute and --opl.
struct VoiceOptions {
  // Parsing sets only fromRow in here; `voices` is filled by SettleVoices once all the options are
  // read.
  PlayChoice choice;
  std::string backend = "nuked";
  // Stays without a value until a --solo is read. That differs from a set with no voice in it: no
  // value means that all voices are heard.
  std::optional<VoiceSet> solo;
  VoiceSet muted{};
};

// Takes the option at args[i] and its value. Returns 1 for an option taken (i moves
// past its value), 0 for one that is not among them, and -1 after reporting a bad value.
int TakeVoiceOption(const std::vector<std::string>& args, std::size_t& i, VoiceOptions& options) {
  // Bound to the option's own element, so the messages below still name the option after `i` has
  // moved to the value.
  const std::string& name = args[i];
  if (name != "--from" && name != "--solo" && name != "--mute" && name != "--opl") return 0;
  // The next word is taken as the value whatever it looks like, even if it begins with "--"; only
  // the end of the arguments counts as a missing one.
  if (i + 1 == args.size()) {
    std::fprintf(stderr, "galvorine-song: %s wants a value\n", ShownWord(name).c_str());
    return -1;
  }
  const std::string& value = args[++i];
  if (name == "--opl") {
    // The name is not checked here but goes on with the request. A later --opl replaces an earlier
    // one, while --solo and --mute add up.
    options.backend = value;
    return 1;
  }
  if (name == "--from") {
    auto row = ParseRow(value);
    if (!row) {
      std::fprintf(stderr, "galvorine-song: --from wants a row 0 to 63, not '%s'\n",
                   ShownWord(value).c_str());
      return -1;
    }
    options.choice.fromRow = *row;
    return 1;
  }
  auto list = ParseVoiceList(value);
  if (!list) {
    std::fprintf(stderr, "galvorine-song: %s wants voices 0 to 4 separated by commas, not '%s'\n",
                 name.c_str(), ShownWord(value).c_str());
    return -1;
  }
  // The first --solo starts from an empty set and a later one from a copy of what is there, made
  // before emplace replaces it. So --solo 1 --solo 3 hears voices 1 and 3, just as --solo 1,3
  // does.
  VoiceSet& into =
      name == "--solo" ? options.solo.emplace(options.solo.value_or(VoiceSet{})) : options.muted;
  for (int ch = 0; ch < kSongChannels; ++ch) into[ch] = into[ch] || (*list)[ch];
  return 1;
}

// The voices heard: the soloed ones (all without --solo), less the muted ones.
bool SettleVoices(VoiceOptions& options) {
  for (int ch = 0; ch < kSongChannels; ++ch) {
    // Muting wins over soloing, in whichever order the options came: --solo 2,4 --mute 4 leaves
    // voice 2 alone.
    options.choice.voices[ch] = options.solo.value_or(kAllVoices)[ch] && !options.muted[ch];
  }
  for (bool heard : options.choice.voices) {
    if (heard) return true;
  }
  std::fputs("galvorine-song: --solo and --mute leave no voice to hear\n", stderr);
  return false;
}

int Render(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  RenderRequest request;
  request.source = args[0];
  request.wavPath = args[1];
  VoiceOptions options;
  for (std::size_t i = 2; i < args.size(); ++i) {
    // The shared options are tried first. A 0 means the word is not one of them and `i` has not
    // moved, so the branches below still look at the same word.
    if (const int taken = TakeVoiceOption(args, i, options); taken != 0) {
      if (taken < 0) return 2;
    } else if (args[i] == "--rows") {
      // A --loops or --fade that ends the command line has no value to read; it fails its branch's
      // condition and falls through to the usage text.
      request.listRows = true;
    } else if (args[i] == "--loops" && i + 1 < args.size()) {
      const std::string& value = args[++i];
      int loops = 0;
      const char* end = value.data() + value.size();
      // from_chars stops at the first character it cannot use, so `stop` must have reached the
      // end: "3x" gives 3 but is refused. A number too big for int sets `failure` and leaves
      // `loops` at 0.
      const auto [stop, failure] = std::from_chars(value.data(), end, loops);
      if (value.empty() || failure != std::errc() || stop != end || loops < 1 || loops > 1000) {
        std::fprintf(stderr, "galvorine-song: --loops wants 1 to 1000, not '%s'\n",
                     ShownWord(value).c_str());
        return 2;
      }
      request.loops = loops;
    } else if (args[i] == "--fade" && i + 1 < args.size()) {
      const std::string& value = args[++i];
      double seconds = 0;
      const char* end = value.data() + value.size();
      const auto [stop, failure] = std::from_chars(value.data(), end, seconds);
      // The test is written as !(seconds >= 0.1) because from_chars also reads "nan", and
      // comparisons with NaN are false: seconds < 0.1 would let it through. "inf" fails the upper
      // limit.
      if (value.empty() || failure != std::errc() || stop != end || !(seconds >= 0.1) ||
          seconds > 600) {
        std::fprintf(stderr, "galvorine-song: --fade wants 0.1 to 600 seconds, not '%s'\n",
                     ShownWord(value).c_str());
        return 2;
      }
      request.fadeSeconds = seconds;
    } else {
      return Usage();
    }
  }
  // This has to wait for the end of the loop, since a --mute may come before or after the --solo
  // it takes voices from.
  if (!SettleVoices(options)) return 2;
  request.backend = options.backend;
  request.choice = options.choice;
  return RenderSong(request);
}

int Play(const std::vector<std::string>& args) {
  // A base name is refused here, unlike in Render, which hands its source on without this test.
  if (args.empty() || !IsSongText(args[0])) return Usage();
  PlayRequest request;
  request.songPath = args[0];
  VoiceOptions options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const int taken = TakeVoiceOption(args, i, options);
    if (taken < 0) return 2;
    if (taken == 0) return Usage();
  }
  if (!SettleVoices(options)) return 2;
  request.backend = options.backend;
  request.choice = options.choice;
  return PlaySong(request);
}

// The instrument commands: export or import, a song text, a voice and an SBI file.
int Instrument(const std::vector<std::string>& args) {
  if (args.size() != 4 || (args[0] != "export" && args[0] != "import") || !IsSongText(args[1]))
    return Usage();
  const std::string& songPath = args[1];
  const std::string& sbiPath = args[3];
  const std::string& voiceWord = args[2];
  // The size is tested first, so an empty word is refused before its first character is read, and
  // "12" is not taken for voice 1.
  if (voiceWord.size() != 1 || voiceWord[0] < '0' || voiceWord[0] >= '0' + kSongChannels) {
    std::fprintf(stderr, "galvorine-song: VOICE is 0 to 4, not '%s'\n",
                 ShownWord(voiceWord).c_str());
    return 2;
  }
  const int voice = voiceWord[0] - '0';
  const std::string text = ReadSongText(songPath);
  if (args[0] == "export") {
    // Compiling first makes a text with a mistake throw before the SBI file is written. The
    // registers come from the compiled tables, the label from the text itself.
    const SongTables tables = CompileSongText(text, songPath);
    WriteWholeFile(sbiPath, MakeSbi({InstrumentLabel(text, voice), InstrumentOf(tables, voice)}));
    return 0;
  }
  // The SBI file is checked before the text is edited, and the song file is written only after
  // ImportInstrument has compiled its result. A throw from either leaves the song as it was.
  const SbiInstrument instrument = ReadSbi(ReadWholeFile(sbiPath), sbiPath);
  const std::string edited = ImportInstrument(text, songPath, voice, instrument);
  // The same instrument again leaves the file alone (a play command watching it
  // reloads nothing).
  if (edited != text) {
    const std::vector<std::uint8_t> bytes(edited.begin(), edited.end());
    ReplaceToolInput({songPath, bytes});
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any file is opened: a file opened while descriptor 0, 1 or 2 is closed can be
  // given that number, and output meant for the terminal would then land in it.
  KeepStandardDescriptorsOpen();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  std::string command = args[0];
  // From here on args[0] is the command's own first argument, which is how the functions above
  // count them.
  args.erase(args.begin());
  // The demo's own code, which the commands run, reports in the tool's name.
  NameProgram("galvorine-song");
  try {
    // A known command with the wrong number of arguments matches no branch here and reaches the
    // usage text at the end, as an unknown one does. Render, Play and Instrument do their own
    // counting.
    if (command == "compile" && args.size() == 2) return Compile(args[0], args[1]);
    if (command == "dump" && (args.size() == 1 || args.size() == 2))
      return Dump(args[0], args.size() == 2 ? args[1] : "");
    if (command == "render") return Render(args);
    if (command == "play") return Play(args);
    if (command == "instrument") return Instrument(args);
    if (command == "vgm" && args.size() == 2 && IsSongText(args[0])) {
      WriteLoopVgm(args[0], args[1]);
      return 0;
    }
  } catch (const ToolOutputIsInput& error) {
    // Handlers are tried in order, so this one must stay ahead of the general one to give its own
    // status: 2, like other mistakes in the command line, instead of 1.
    std::fprintf(stderr, "galvorine-song: %s\n", PrintableText(error.what()).c_str());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "galvorine-song: %s\n", PrintableText(error.what()).c_str());
    return 1;
  }
  return Usage();
}

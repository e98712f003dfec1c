// The golden render: the built program renders a short offline run of both phases
// (the still logo and message 1, then the tumbling logo and message 2, Esc in frame
// 990) with its frames, sound and chip writes, and every piece must match the
// digests in tests/golden/render_digests.txt. The sound is rendered by each chip
// emulator (the default one for the whole run, the others for its first 200 frames).
//
// Digests are 64-bit FNV-1a over decoded content, so that another zlib, libpng or
// compression level cannot change them: per frame the color indices and the
// palette read back from the PNG; per second of the WAV its PCM samples; per
// stretch of the VGM its bytes (the header, runs of whole commands, the GD3 tag);
// and what the program printed. A failure names the first frame, second or stretch
// that differs and shows what the program wrote there.
//
// Regenerating the table (only for a change that is meant to alter what a viewer
// sees or hears; say so, and why, in the commit message that changes the table):
//   GALVORINE_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenRender
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/golden/indexed_png.h"
#include "tests/host/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTablePath = fs::path(GALVORINE_SOURCE_DIR) / "tests/golden/render_digests.txt";
constexpr int kFrames = 1000;
constexpr int kEscFrame = 990;
constexpr int kShortFrames = 200;  // the other emulators
constexpr int kWavRate = 49716;    // frames of a second: one WAV stretch
constexpr std::size_t kVgmStretchBytes = 2048;

using Bytes = std::vector<std::uint8_t>;

// 64-bit FNV-1a.
class Digest {
 public:
  void Add(const std::uint8_t* data, std::size_t size) {
    for (std::size_t k = 0; k < size; ++k) {
      state_ ^= data[k];
      state_ *= 0x100000001B3ull;
    }
  }
  void Add(const Bytes& bytes) { Add(bytes.data(), bytes.size()); }
  std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(state_));
    return text;
  }

 private:
  std::uint64_t state_ = 0xCBF29CE484222325ull;
};

std::string DigestOf(const std::uint8_t* data, std::size_t size) {
  Digest digest;
  digest.Add(data, size);
  return digest.Hex();
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// One digest of the render, with what to say when it is not the table's.
struct Entry {
  std::string key;  // "frame 00012", "wav-nuked 003", "vgm 000"
  std::string digest;
  std::function<std::string()> explain;
};
// The entries of one kind of output, in order: the first that differs is the one to report.
using Stream = std::vector<Entry>;

// --- Frames -------------------------------------------------------------------

std::string Color(const IndexedPicture& picture, int index) {
  const std::size_t at = 3 * static_cast<std::size_t>(index);
  if (at + 2 >= picture.palette.size()) return "(no palette entry)";
  return "#" + Hex(picture.palette[at], 2) + Hex(picture.palette[at + 1], 2) +
         Hex(picture.palette[at + 2], 2);
}

// What frame `number` shows where it differs from the frame before it (which matched
// the table), or from a black screen for the first frame.
std::string ExplainFrame(int number, const IndexedPicture& frame, const IndexedPicture& before) {
  std::ostringstream text;
  text << "frame " << number << " differs from the table";
  if (number > 1) text << " (frames 1 to " << number - 1 << " match)";
  if (!frame.ok) return text.str() + ": " + frame.error;
  if (frame.width != 320 || frame.height != 200) {
    text << ": it is " << frame.width << "x" << frame.height << ", not 320x200";
    return text.str();
  }
  if (!before.palette.empty() && frame.palette != before.palette) {
    for (std::size_t k = 0; k < frame.palette.size(); k += 3) {
      if (k + 2 < before.palette.size() && frame.palette[k] == before.palette[k] &&
          frame.palette[k + 1] == before.palette[k + 1] &&
          frame.palette[k + 2] == before.palette[k + 2])
        continue;
      text << "; its palette changed, first at entry " << k / 3 << ": now "
           << Color(frame, static_cast<int>(k / 3));
      break;
    }
  }
  int changed = 0, left = 320, right = -1, top = 200, bottom = -1;
  std::string first;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * 320 + x;
      const int was = before.indices.empty() ? 0 : before.indices[at];
      const int now = frame.indices[at];
      if (now == was) continue;
      if (changed++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): index " +
                std::to_string(now) + ", color " + Color(frame, now) + ", was index " +
                std::to_string(was);
      }
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  text << "; it changed " << changed << " pixels from "
       << (number > 1 ? "the frame before" : "black");
  if (changed > 0) {
    text << ", within x " << left << "-" << right << ", y " << top << "-" << bottom
         << "; the first at " << first;
  }
  return text.str();
}

// The palette of the first frame in groups of 16 entries, so that a changed color
// is found by its group and shown.
Stream PaletteEntries(const IndexedPicture& frame) {
  Stream stream;
  for (int group = 0; group < 16; ++group) {
    const std::size_t from = 48 * static_cast<std::size_t>(group);
    const std::size_t to = std::min(frame.palette.size(), from + 48);
    char key[32];
    std::snprintf(key, sizeof key, "palette %02d", group);
    stream.push_back(
        {key, DigestOf(frame.palette.data() + from, from < to ? to - from : 0), [frame, group] {
           // Appended piece by piece: GCC 12 at -O3 sees a false -Wrestrict in chains
           // of std::string additions.
           std::string text = "palette entries ";
           text += std::to_string(16 * group);
           text += " to ";
           text += std::to_string(16 * group + 15);
           text += " of frame 1 differ from the table; the PNG holds:";
           for (int k = 16 * group; k < 16 * group + 16; ++k) {
             text += ' ';
             text += std::to_string(k);
             text += '=';
             text += Color(frame, k);
           }
           return text;
         }});
  }
  return stream;
}

Stream FrameEntries(const fs::path& folder, int frames) {
  Stream stream;
  IndexedPicture before;
  for (int number = 1; number <= frames; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/%05d.png", number);
    IndexedPicture frame = ReadIndexedPng((folder / name).string());
    Digest digest;
    digest.Add(frame.indices);
    digest.Add(frame.palette);
    std::snprintf(name, sizeof name, "frame %05d", number);
    stream.push_back({name, frame.ok ? digest.Hex() : "unreadable",
                      [number, frame, before] { return ExplainFrame(number, frame, before); }});
    before = std::move(frame);
  }
  return stream;
}

// --- WAV ----------------------------------------------------------------------

// The PCM of a 16-bit WAV file as interleaved samples; a format other than the
// demo's 16-bit stereo at 49716 Hz is reported in error.
std::vector<std::int16_t> WavSamples(const Bytes& wav, std::string& error) {
  std::vector<std::int16_t> samples;
  if (wav.size() < 12 || std::string(wav.begin(), wav.begin() + 4) != "RIFF" ||
      std::string(wav.begin() + 8, wav.begin() + 12) != "WAVE") {
    error = "not a WAV file";
    return samples;
  }
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const std::string id(wav.begin() + at, wav.begin() + at + 4);
    const std::size_t size = Le32(wav, at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt " && size >= 16) {
      const int channels = wav[body + 2] | wav[body + 3] << 8;
      const std::uint32_t rate = Le32(wav, body + 4);
      const int bits = wav[body + 14] | wav[body + 15] << 8;
      if (channels != 2 || rate != kWavRate || bits != 16) {
        error = std::to_string(channels) + " channels of " + std::to_string(bits) + " bits at " +
                std::to_string(rate) + " Hz, not 2 of 16 at 49716 Hz";
      }
    } else if (id == "data") {
      const std::size_t end = std::min(wav.size(), body + size);
      for (std::size_t k = body; k + 1 < end; k += 2)
        samples.push_back(static_cast<std::int16_t>(wav[k] | wav[k + 1] << 8));
      return samples;
    }
    at = body + size + (size & 1);
  }
  if (error.empty()) error = "no data chunk";
  return samples;
}

std::string ExplainWav(const std::string& name, std::size_t second,
                       const std::vector<std::int16_t>& samples) {
  const std::size_t from = second * kWavRate, to = std::min(samples.size() / 2, from + kWavRate);
  std::ostringstream text;
  text << name << ": second " << second << " (stereo frames " << from << " to " << to - 1
       << ") differs from the table";
  if (second > 0) text << " (the seconds before match)";
  int peak = 0;
  std::size_t peakAt = from, firstSound = to, unequal = to;
  for (std::size_t k = from; k < to; ++k) {
    const int l = samples[2 * k], r = samples[2 * k + 1];
    if (std::abs(l) > peak) {
      peak = std::abs(l);
      peakAt = k;
    }
    if (l != 0 && firstSound == to) firstSound = k;
    if (l != r && unequal == to) unequal = k;
  }
  text << "; the program wrote there: frame " << from << " = " << samples[2 * from] << "/"
       << samples[2 * from + 1] << ", peak " << peak << " at frame " << peakAt;
  if (firstSound != to) text << ", first sound at frame " << firstSound;
  if (unequal != to)
    text << ", left and right differ from frame " << unequal << " (" << samples[2 * unequal] << "/"
         << samples[2 * unequal + 1] << ")";
  return text.str();
}

// The length is a stream of its own, reported beside the first second that differs.
Stream WavEntries(const std::string& name, const fs::path& path, Stream& length) {
  Stream stream;
  std::string error;
  auto samples =
      std::make_shared<const std::vector<std::int16_t>>(WavSamples(ReadBytes(path), error));
  if (!error.empty()) {
    stream.push_back({name + " format", "bad", [name, error] { return name + ": " + error; }});
    return stream;
  }
  const std::size_t frames = samples->size() / 2;
  length.push_back({name + "-length", std::to_string(frames), [name, frames] {
                      return name + " holds " + std::to_string(frames) +
                             " stereo frames, not the table's number";
                    }});
  for (std::size_t second = 0; second * kWavRate < frames; ++second) {
    const std::size_t from = 2 * second * kWavRate;
    const std::size_t count = std::min<std::size_t>(2 * kWavRate, samples->size() - from);
    char key[64];
    std::snprintf(key, sizeof key, "%s %03zu", name.c_str(), second);
    stream.push_back({key,
                      DigestOf(reinterpret_cast<const std::uint8_t*>(samples->data() + from),
                               count * sizeof(std::int16_t)),
                      [name, second, samples] { return ExplainWav(name, second, *samples); }});
  }
  return stream;
}

// --- VGM ----------------------------------------------------------------------

std::size_t VgmCommandLength(std::uint8_t command) {
  if (command == 0x5A || command == 0x61) return 3;
  return 1;  // 62h, 63h, 70h-7Fh, 66h; anything else shows in the digest
}

std::string DescribeVgmCommand(const Bytes& vgm, std::size_t at) {
  std::string text = "0x" + Hex(static_cast<unsigned>(at), 4) + ":";
  const std::size_t length = std::min(VgmCommandLength(vgm[at]), vgm.size() - at);
  for (std::size_t k = 0; k < length; ++k) text += " " + Hex(vgm[at + k], 2);
  if (vgm[at] == 0x5A && length == 3) {
    text += " (register " + Hex(vgm[at + 1], 2) + "h = " + Hex(vgm[at + 2], 2) + "h)";
  } else if (vgm[at] == 0x61 && length == 3) {
    text += " (wait " + std::to_string(vgm[at + 1] | vgm[at + 2] << 8) + " samples)";
  } else if (vgm[at] == 0x66) {
    text += " (end)";
  }
  return text;
}

// The GD3 tag as its strings, each up to its terminator.
std::string DescribeGd3(const Bytes& vgm, std::size_t from) {
  std::string text;
  if (from + 12 > vgm.size()) return "a GD3 tag cut short";
  text = "'" + std::string(vgm.begin() + from, vgm.begin() + from + 4) + "', version " +
         Hex(Le32(vgm, from + 4), 8) + ", " + std::to_string(Le32(vgm, from + 8)) + " bytes:";
  std::string field;
  int fields = 0;
  for (std::size_t k = from + 12; k + 1 < vgm.size(); k += 2) {
    const unsigned c = vgm[k] | vgm[k + 1] << 8;
    if (c == 0) {
      text += " \"" + field + "\"";
      field.clear();
      ++fields;
    } else {
      field += c < 128 ? static_cast<char>(c) : '?';
    }
  }
  if (!field.empty()) text += " \"" + field + "\" (not terminated)";
  return text + " (" + std::to_string(fields) + " terminated strings)";
}

// The header, whose sizes change with anything after it, is a stream of its own, so
// that the first stretch that differs is reported beside it.
Stream VgmEntries(const fs::path& path, Stream& header) {
  Stream stream;
  auto vgm = std::make_shared<const Bytes>(ReadBytes(path));
  const Bytes& v = *vgm;
  std::size_t data = 0x34 + Le32(v, 0x34);
  if (v.size() < 0x40 || data < 0x40 || data > v.size()) data = v.size();  // all header
  auto add = [&](std::size_t from, std::size_t to, std::function<std::string()> explain) {
    char key[32];
    std::snprintf(key, sizeof key, "vgm %03zu", stream.size());
    stream.push_back({key, DigestOf(v.data() + from, to - from), std::move(explain)});
  };
  header.push_back(
      {"vgm-header", DigestOf(v.data(), data), [vgm, data] {
         const Bytes& b = *vgm;
         return "the VGM header (bytes 0x0000 to 0x" + Hex(static_cast<unsigned>(data), 4) +
                ") differs from the table: version " + Hex(Le32(b, 0x08), 3) + ", end offset " +
                std::to_string(Le32(b, 0x04)) + " (file " + std::to_string(b.size()) +
                " bytes), total samples " + std::to_string(Le32(b, 0x18)) + ", GD3 offset " +
                std::to_string(Le32(b, 0x14)) + ", YM3812 clock " + std::to_string(Le32(b, 0x50));
       }});
  std::size_t at = data, from = data;
  bool ended = false;
  while (at < v.size() && !ended) {
    ended = v[at] == 0x66;
    at = std::min(v.size(), at + VgmCommandLength(v[at]));
    if (at - from >= kVgmStretchBytes || ended || at == v.size()) {
      add(from, at, [vgm, from, at] {
        std::string text = "VGM commands at bytes 0x" + Hex(static_cast<unsigned>(from), 4) +
                           " to 0x" + Hex(static_cast<unsigned>(at - 1), 4) +
                           " differ from the table (the bytes before match); the program wrote "
                           "there:";
        std::size_t k = from;
        for (int shown = 0; shown < 8 && k < at; ++shown, k += VgmCommandLength((*vgm)[k]))
          text += "\n  " + DescribeVgmCommand(*vgm, k);
        return text;
      });
      from = at;
    }
  }
  if (at < v.size()) {
    add(at, v.size(), [vgm, at] {
      return "the VGM's GD3 tag at 0x" + Hex(static_cast<unsigned>(at), 4) +
             " differs from the table; the program wrote " + DescribeGd3(*vgm, at);
    });
  }
  return stream;
}

// --- The table ----------------------------------------------------------------

std::map<std::string, std::string> ReadTable() {
  std::map<std::string, std::string> table;
  std::ifstream in(kTablePath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.rfind(' ');
    if (space != std::string::npos) table[line.substr(0, space)] = line.substr(space + 1);
  }
  return table;
}

void WriteTable(const std::vector<Stream>& streams) {
  std::ofstream out(kTablePath, std::ios::trunc);
  out << "# Digests of the golden render, checked by tests/golden/golden_render_test.cpp.\n"
         "# Written by: GALVORINE_UPDATE_GOLDEN=1 ctest --test-dir build -R GoldenRender\n"
         "# A change here changes what the demo shows or plays: say so in the commit message.\n";
  for (const Stream& stream : streams)
    for (const Entry& entry : stream) out << entry.key << " " << entry.digest << "\n";
}

// Reports the first entry of the stream that is not the table's, and entries of the
// table that the render did not produce.
void CompareStream(const Stream& stream, const std::string& prefix,
                   const std::map<std::string, std::string>& table) {
  std::size_t inTable = 0;
  for (const auto& [key, digest] : table) inTable += key.substr(0, key.find(' ')) == prefix;
  for (const Entry& entry : stream) {
    const auto found = table.find(entry.key);
    if (found == table.end()) {
      ADD_FAILURE() << "'" << entry.key << "' is not in the table (" << inTable << " entries of '"
                    << prefix << "'): " << entry.explain();
      return;
    }
    if (found->second != entry.digest) {
      ADD_FAILURE() << entry.explain() << "\n  (" << entry.key << ": " << entry.digest
                    << ", the table has " << found->second << ")";
      return;
    }
  }
  EXPECT_EQ(stream.size(), inTable)
      << "the render made fewer pieces of '" << prefix << "' than the table holds";
}

fs::path SongFolder(const TempFolder& root, const std::string& name) {
  const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
  fs::path folder = root.path() / name;
  fs::create_directories(folder / "frames");
  for (const char* file : {"breath.MTP", "breath.MTI"}) fs::copy_file(songs / file, folder / file);
  return folder;
}

TEST(GoldenRender, FramesSoundAndChipWritesMatchTheTable) {
  TempFolder root;
  struct Render {
    std::string opl;
    std::vector<std::string> args;
    fs::path folder = {};
    ProgramRun run = {};
  };
  std::vector<Render> renders = {
      {"nuked",
       {"--output", "frames/%05d.png", "--output", "sound.wav", "--output", "chip.vgm", "--frames",
        std::to_string(kFrames), "--esc-at", std::to_string(kEscFrame)}},
      {"mame", {"--output", "sound.wav", "--frames", std::to_string(kShortFrames)}},
      {"woody", {"--output", "sound.wav", "--frames", std::to_string(kShortFrames)}},
  };
  // Side by side: the test takes as long as the longest render.
  for (Render& render : renders) {
    render.folder = SongFolder(root, render.opl);
    render.args.insert(render.args.end(), {"--opl", render.opl});
    const fs::path printed = root.path() / (render.opl + "-printed");
    fs::create_directories(printed);
    render.run = StartProgram(
        render.args,
        {render.folder.string(), {"SDL_AUDIODRIVER=dummy"}, {"DISPLAY", "WAYLAND_DISPLAY"}},
        printed.string());
  }
  std::vector<Stream> streams;
  for (Render& render : renders) {
    ProgramResult result = FinishProgram(render.run);
    ASSERT_TRUE(result.exited) << render.opl << ": signal " << result.signal;
    ASSERT_EQ(result.exitCode, 0) << render.opl << ": " << result.err;
    if (render.opl == "nuked") {
      const std::string out = result.out;
      streams.push_back(
          {{"stdout", DigestOf(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()),
            [out] { return "the program printed, at its end:\n" + out; }}});
      streams.push_back(
          PaletteEntries(ReadIndexedPng((render.folder / "frames/00001.png").string())));
      streams.push_back(FrameEntries(render.folder, kEscFrame));
      EXPECT_FALSE(fs::exists(render.folder / "frames/00991.png")) << "Esc in frame 990 ends it";
      Stream header;
      Stream commands = VgmEntries(render.folder / "chip.vgm", header);
      streams.push_back(std::move(header));
      streams.push_back(std::move(commands));
    }
    Stream length;
    Stream seconds = WavEntries("wav-" + render.opl, render.folder / "sound.wav", length);
    streams.push_back(std::move(length));
    streams.push_back(std::move(seconds));
  }

  if (const char* update = std::getenv("GALVORINE_UPDATE_GOLDEN"); update && *update) {
    WriteTable(streams);
    std::printf("wrote %s\n", kTablePath.c_str());
    return;
  }
  const auto table = ReadTable();
  ASSERT_FALSE(table.empty()) << "no table at " << kTablePath
                              << "; write it with GALVORINE_UPDATE_GOLDEN=1";
  for (const Stream& stream : streams) {
    if (stream.empty()) continue;
    const std::string& key = stream.front().key;
    CompareStream(stream, key.substr(0, key.find(' ')), table);
  }
}

}  // namespace

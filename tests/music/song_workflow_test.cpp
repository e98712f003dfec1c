// The song tool's musician's workflow: renders of chosen voices and from a chosen
// row, the text reloaded while it plays, the looping VGM, and the play command.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "chip/backends.h"
#include "chip/dc_blocker_and_fade.h"
#include "machine/timeline.h"
#include "music/opl.h"
#include "song/loop_vgm.h"
#include "song/memory_image.h"
#include "song/notes.h"
#include "song/play.h"
#include "song/render.h"
#include "song/session.h"
#include "song/voices.h"
#include "tests/music/music_fixture.h"
#include "tests/support/gunzip.h"

namespace {

// The committed song; the tests run in songs/.
constexpr const char* kSong = "breath.song";

std::string Quiet(int ch) {
  return "instrument " + std::to_string(ch) +
         "\n feedback 0\n connection fm\n"
         " modulator multiplier 1 attenuation 63 keyscalelevel 0 attack 15 decay 0 sustain 0 "
         "release 0 waveform 0 sustaining\n"
         " carrier multiplier 1 attenuation 0 keyscalelevel 0 attack 15 decay 0 sustain 0 "
         "release 0 waveform 0 sustaining\n";
}

// Five plain voices and 64 rows of "---", with the given rows' cells put in.
std::string SongText(const std::map<int, std::string>& rows) {
  std::string text = "title a test\nauthor A. Musician\n";
  for (int ch = 0; ch < 5; ++ch) text += Quiet(ch);
  text += "pattern\n";
  for (int row = 0; row < 64; ++row) {
    auto it = rows.find(row);
    text +=
        std::to_string(row) + " " + (it != rows.end() ? it->second : "--- --- --- --- ---") + "\n";
  }
  return text;
}

// The three writes of a note struck on channel ch: off, F-number, block and key-on.
std::vector<OplWrite> Strike(int ch, const char* note) {
  const FrequencyCell cell = *NoteCell(note);
  return {{0xB0 + ch, 0, 0}, {0xA0 + ch, cell.frequency, 0}, {0xB0 + ch, cell.keyBlock, 0}};
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What a render wrote, whatever its size (the tool's own reader takes song-sized
// inputs only).
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The left channel of a 16-bit stereo WAV file the render wrote.
std::vector<int> WavLeft(const std::string& path) {
  const auto bytes = FileBytes(path);
  std::vector<int> left;
  for (std::size_t at = 44; at + 4 <= bytes.size(); at += 4) {
    left.push_back(static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8));
  }
  return left;
}

double Rms(const std::vector<int>& x) {
  double sum = 0;
  for (int v : x) sum += static_cast<double>(v) * v;
  return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

class SongToolTest : public MusicTest {
 protected:
  std::vector<int> Render(const std::string& source, const std::string& backend,
                          const VoiceSet& voices, double fadeSeconds = 0, int loops = 1) {
    ResetChip();
    ResetClock();
    ResetPlayer();
    RenderRequest request;
    request.source = source;
    request.wavPath = Path("render.wav");
    request.loops = loops;
    request.backend = backend;
    request.choice.voices = voices;
    request.fadeSeconds = fadeSeconds;
    EXPECT_EQ(RenderSong(request), 0);
    return WavLeft(request.wavPath);
  }
};

TEST(SongToolOptions, VoiceListsAndRows) {
  const struct {
    const char* text;
    bool ok;
    VoiceSet voices;
  } lists[] = {
      {"2,4", true, {false, false, true, false, true}},
      {"0", true, {true, false, false, false, false}},
      {"4,0,4", true, {true, false, false, false, true}},
      {"5", false, {}},
      {"", false, {}},
      {"1,", false, {}},
      {"1,,2", false, {}},
      {" 1", false, {}},
      {"-1", false, {}},
      {"1.0", false, {}},
      {"99999999999", false, {}},
  };
  for (const auto& c : lists) {
    SCOPED_TRACE(c.text);
    auto voices = ParseVoiceList(c.text);
    ASSERT_EQ(voices.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*voices, c.voices);
    }
  }
  EXPECT_EQ(ParseRow("0"), 0);
  EXPECT_EQ(ParseRow("63"), 63);
  for (const char* bad : {"64", "-1", "", "1x", "0x10"}) EXPECT_FALSE(ParseRow(bad)) << bad;
}

// A muted voice keeps its writes (without the key-on bit), so what the others play
// is untouched: the full song is the muted render plus the soloed one, on every
// emulator, to the rounding of the output (1 LSB). Nuked, as the chip does, gives a
// silent operator's negative half as -1, so there each silent channel of the two
// renders adds up to 0.75 LSB more (five in all). The end's fade, which rounds each
// render on its own, is left out.
TEST_F(SongToolTest, MuteAndSoloSplitTheSongExactly) {
  const VoiceSet splits[] = {{false, true, false, false, false}, {false, false, true, false, true}};
  const struct {
    const char* backend;
    int tolerance;
  } backends[] = {{"nuked", 5}, {"mame", 1}, {"woody", 1}};
  for (const auto& [backend, tolerance] : backends) {
    const std::vector<int> full = Render(kSong, backend, kAllVoices);
    for (const VoiceSet& solo : splits) {
      SCOPED_TRACE(std::string(backend) + " solo " + VoiceListText(solo));
      VoiceSet rest;
      for (int ch = 0; ch < 5; ++ch) rest[ch] = !solo[ch];
      const std::vector<int> alone = Render(kSong, backend, solo);
      const std::vector<int> without = Render(kSong, backend, rest);
      ASSERT_EQ(alone.size(), full.size());
      ASSERT_EQ(without.size(), full.size());
      int worst = 0;
      for (std::size_t i = 0; i + EndFadeFrames(49716) < full.size(); ++i)
        worst = std::max(worst, std::abs(full[i] - alone[i] - without[i]));
      EXPECT_LE(worst, tolerance);
      EXPECT_GT(Rms(alone), 100);  // each part is heard
      EXPECT_GT(Rms(without), 100);
    }
  }
}

// After its loops the song goes on while it fades, as music players fade: the rows
// keep coming (the tone moves from D-4 to A-4 at row 32 of the next pass), the level
// follows a gain falling in a straight line from 1 to 0, and the sound ends when
// the fade does. Until the fade begins the sound is the render without one.
TEST_F(SongToolTest, AFadeLetsTheSongGoOnAndFallsInAStraightLineToSilence) {
  WriteText(Path("tone.song"), SongText({{0, "D-4 --- --- --- ---"}, {32, "A-4 --- --- --- ---"}}));
  constexpr double kRate = 49716, kFade = 5.0;
  const std::vector<int> loop = Render(Path("tone.song"), "nuked", kAllVoices);
  const std::vector<int> faded = Render(Path("tone.song"), "nuked", kAllVoices, kFade);
  ASSERT_NEAR(static_cast<double>(faded.size() - loop.size()) / kRate, kFade, 1.0 / kRate);
  for (std::size_t i = 0; i + EndFadeFrames(49716) < loop.size(); ++i) ASSERT_EQ(faded[i], loop[i]);

  const double pass = static_cast<double>(loop.size()) / kRate;
  auto window = [&](double from, double to) {
    return std::vector<int>(faded.begin() + std::lround(from * kRate),
                            faded.begin() + std::lround(to * kRate));
  };
  const double full = Rms(window(pass - 0.5, pass - 0.1));
  ASSERT_GT(full, 1000);
  for (const double f : {0.1, 0.3, 0.5, 0.65, 0.8}) {
    SCOPED_TRACE(f);
    const double at = pass + f * kFade;
    EXPECT_NEAR(20 * std::log10(Rms(window(at - 0.02, at + 0.02)) / full), 20 * std::log10(1 - f),
                1.0);
  }
  EXPECT_LT(Rms(window(pass + kFade - 0.05, pass + kFade)), full / 50);  // -34 dB
  auto pitch = [&](double from, double to) {
    const std::vector<int> x = window(from, to);
    int crossings = 0;
    for (std::size_t i = 1; i < x.size(); ++i) crossings += (x[i - 1] < 0) != (x[i] < 0);
    return crossings / (2 * (to - from));
  };
  EXPECT_NEAR(pitch(pass + 1.0, pass + 1.5), 293.7, 5);  // D-4
  EXPECT_NEAR(pitch(pass + 4.0, pass + 4.3), 440.0, 5);  // A-4 from row 32 on
}

// The moment each row of two passes starts, on the render's timeline.
std::vector<double> RowStarts() {
  ResetChip();
  ResetClock();
  ResetPlayer();
  StartSimulatedClock(kOfflineClockStart);
  StartSong(LoaderBase(kSong), PlayChoice{});
  std::vector<double> starts;
  for (int row = 0; row < 2 * 64; ++row) {
    WaitForTheNextRow();
    starts.push_back(MachineTime());
    PlayRow();
  }
  return starts;
}

// The level of each 10 ms of x from `from` to `to` seconds, in dB.
std::vector<double> Levels(const std::vector<int>& x, double from, double to) {
  constexpr int kWindow = 49716 / 100;
  std::vector<double> levels;
  for (long at = std::lround(from * 49716); at + kWindow <= std::lround(to * 49716);
       at += kWindow) {
    const std::vector<int> part(x.begin() + at, x.begin() + at + kWindow);
    levels.push_back(20 * std::log10(Rms(part) + 1e-3));
  }
  return levels;
}

// The song's pads breathe at every change of chord (rows 16, 32, 48, and 0 round the
// seam), alike on every emulator: each falls at least 6 dB from where it held and
// swells back over at least 0.3 s. And the whole song has no hole in its first
// pass: no 20 ms more than 6 dB under the median.
TEST_F(SongToolTest, ThePadsBreatheAtEveryChordOnEveryEmulatorAndTheSongHasNoHoles) {
  const std::vector<double> starts = RowStarts();
  for (const char* backend : {"nuked", "mame", "woody"}) {
    for (const int pad : {1, 2}) {
      VoiceSet solo{};
      solo[pad] = true;
      const std::vector<int> x = Render(kSong, backend, solo, 0, 2);
      for (const int row : {16, 32, 48, 64}) {
        SCOPED_TRACE(std::string(backend) + " pad " + std::to_string(pad) + " row " +
                     std::to_string(row));
        const double t = starts[row];
        std::vector<double> held = Levels(x, t - 0.6, t - 0.25);
        std::nth_element(held.begin(), held.begin() + held.size() / 2, held.end());
        const std::vector<double> after = Levels(x, t - 0.25, t + 1.2);
        const auto low = std::min_element(after.begin(), after.begin() + 40);  // to t + 0.15
        const double top = *std::max_element(low, after.end());
        const auto back = std::find_if(low, after.end(), [&](double v) { return v >= top - 1; });
        EXPECT_GE(held[held.size() / 2] - *low, 6.0);
        EXPECT_GE(0.01 * static_cast<double>(back - low), 0.3);
      }
    }
    SCOPED_TRACE(backend);
    // Two passes, so that the recording's release at its end lies past the first.
    const std::vector<int> mix = Render(kSong, backend, kAllVoices, 0, 2);
    constexpr long kWindow = 49716 / 50, kHop = 49716 / 200;
    std::vector<double> levels;
    for (long at = std::lround(starts[0] * 49716); at + kWindow <= std::lround(starts[64] * 49716);
         at += kHop) {
      levels.push_back(20 * std::log10(Rms({mix.begin() + at, mix.begin() + at + kWindow})));
    }
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_GE(*std::min_element(levels.begin(), levels.end()), median - 6.0);
  }
}

// Rendering the text compiles it for the demo's loader: the sound is that of the
// committed files.
TEST_F(SongToolTest, ATextRendersAsItsFiles) {
  EXPECT_EQ(Render(kSong, "nuked", kAllVoices), Render("breath", "nuked", kAllVoices));
}

// Started after row 0, each voice first strikes the note it holds there (the last
// it struck before, round the loop), unless it was keyed off since.
TEST_F(SongToolTest, StartingAtARowStrikesTheNotesHeldThere) {
  const std::string song = Path("held.song");
  WriteText(song, SongText({{2, "C-2 --- --- --- ---"},
                            {5, "--- E-3 --- --- ---"},
                            {10, "=== --- --- --- ---"},
                            {12, "--- --- --- --- G-4"},
                            {60, "--- --- --- A-5 ---"}}));
  const std::string base = LoaderBase(song);
  const struct {
    int from;
    std::vector<int> struck;  // channels whose held note is struck before the first row
  } cases[] = {{8, {0, 1, 3, 4}}, {12, {1, 3}}, {30, {1, 3, 4}}, {0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    ResetChip();
    StartSong(base, PlayChoice{kAllVoices, 0});
    std::vector<OplWrite> writes = RecordWrites([&] {
      StartSong(base, PlayChoice{kAllVoices, c.from});
    });
    std::vector<int> keyedOn;
    for (const OplWrite& w : writes) {
      if (w.reg >= 0xB0 && w.reg <= 0xB4 && (w.value & 0x20)) keyedOn.push_back(w.reg - 0xB0);
    }
    EXPECT_EQ(keyedOn, c.struck);
    EXPECT_EQ(CurrentRow, c.from);
  }
  // The notes struck are sent as the row player sends a cell.
  std::vector<OplWrite> writes = RecordWrites([&] { StartSong(base, PlayChoice{kAllVoices, 8}); });
  EXPECT_EQ(std::vector<OplWrite>(writes.end() - 12, writes.end() - 9), Strike(0, "C-2"));
}

// Saving the text while it plays: a good version is loaded at once (after the save
// has held for one poll) and the rows go on where they were; a mistake is named
// with its line and the last good version plays on.
TEST_F(SongToolTest, ASavedTextIsReloadedAndAMistakeKeepsTheLastGoodVersion) {
  const std::string song = Path("live.song");
  WriteText(song, SongText({{20, "C-3 --- --- --- ---"}}));
  SongWatch watch(song, kAllVoices);
  StartSong(LoaderBase(song), PlayChoice{kAllVoices, 0});
  auto rowWrites = [&](int row) {
    EXPECT_EQ(CurrentRow, row);
    return RecordWrites([] { PlayRow(); });
  };
  for (int row = 0; row < 10; ++row) {
    rowWrites(row);
    EXPECT_EQ(watch.Poll(), "");
  }
  // A good edit: row 20 strikes D-3 instead.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a new modification time
  WriteText(song, SongText({{20, "D-3 --- --- --- ---"}}));
  rowWrites(10);
  EXPECT_EQ(watch.Poll(), "");  // seen once: the editor may still be writing
  rowWrites(11);
  EXPECT_EQ(watch.Poll(), "reloaded " + song + ", playing on at row 12");
  // A mistake: the D-3 version goes on.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  WriteText(song, SongText({{20, "D-3 --- --- --- ---"}, {30, "X-3 --- --- --- ---"}}));
  rowWrites(12);
  watch.Poll();
  rowWrites(13);
  // Row 30 is line 59: title, author, five instruments of five lines, "pattern".
  EXPECT_EQ(watch.Poll(), song + ":59: cell 'X-3' is not a note (C-4, A#3), ---, === or $hhhh" +
                              " (the last good version plays on)");
  for (int row = 14; row < 20; ++row) rowWrites(row);
  EXPECT_EQ(rowWrites(20), Strike(0, "D-3"));
}

// The text's place taken by what is not a file (a FIFO nobody writes, a device, a
// folder): each is a mistake told at once, the last good version plays on, and a
// good save afterwards is loaded as ever.
TEST_F(SongToolTest, OnlyARegularFileIsPlayedAnythingElseInItsPlaceIsAMistake) {
  const std::string song = Path("live.song");
  WriteText(song, SongText({{20, "C-3 --- --- --- ---"}}));
  SongWatch watch(song, kAllVoices);
  StartSong(LoaderBase(song), PlayChoice{kAllVoices, 0});
  const struct {
    const char* kind;
    std::function<void()> put;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(song.c_str(), 0600), 0); }},
      {"a character device", [&] { std::filesystem::create_symlink("/dev/zero", song); }},
      {"a folder", [&] { std::filesystem::create_directory(song); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove(song);
    c.put();
    // Seen once, then taken; a poll that waits on the FIFO is let go by a writer
    // that comes and goes, and fails the test.
    EXPECT_EQ(watch.Poll(), "");
    auto poll = std::async(std::launch::async, [&] { return watch.Poll(); });
    if (poll.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      ADD_FAILURE() << "the poll waits on the song's place";
      close(open(song.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(poll.get(),
              song + ": " + c.kind + ", not a regular file" + " (the last good version plays on)");
    EXPECT_EQ(watch.Poll(), "");  // told once
  }
  std::filesystem::remove(song);
  WriteText(song, SongText({{20, "D-3 --- --- --- ---"}}));
  EXPECT_EQ(watch.Poll(), "");
  EXPECT_EQ(watch.Poll(), "reloaded " + song + ", playing on at row 0");
  for (int row = 0; row < 20; ++row) PlayRow();
  EXPECT_EQ(RecordWrites([] { PlayRow(); }), Strike(0, "D-3"));
}

struct VgmFile {
  std::uint32_t total = 0, loopSamples = 0;
  std::size_t loopOffset = 0;
  struct Command {
    std::size_t offset;
    std::int64_t position;  // VGM samples before it
    int reg, value;
  };
  std::vector<Command> writes;
  std::vector<std::string> tags;
};

VgmFile ReadVgm(const std::string& path) {
  const auto b = FileBytes(path);
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
  };
  VgmFile vgm;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "Vgm ");
  EXPECT_EQ(u32(0x04), b.size() - 4);
  EXPECT_EQ(u32(0x08), 0x151u);
  EXPECT_EQ(u32(0x50), 3579545u);
  vgm.total = u32(0x18);
  vgm.loopOffset = 0x1C + u32(0x1C);
  vgm.loopSamples = u32(0x20);
  std::int64_t position = 0;
  std::size_t at = 0x34 + u32(0x34);
  for (bool end = false; !end && at < b.size();) {
    switch (b[at]) {
      case 0x5A:
        vgm.writes.push_back({at, position, b[at + 1], b[at + 2]});
        at += 3;
        break;
      case 0x61:
        position += b[at + 1] | b[at + 2] << 8;
        at += 3;
        break;
      case 0x66:
        end = true;
        break;
      default:
        ADD_FAILURE() << "command " << int(b[at]) << " at " << at;
        return vgm;
    }
  }
  EXPECT_EQ(position, vgm.total);
  // GD3: the eleven UTF-16LE strings (ASCII here).
  std::size_t gd3 = 0x14 + u32(0x14);
  EXPECT_EQ(std::string(b.begin() + gd3, b.begin() + gd3 + 4), "Gd3 ");
  std::string field;
  for (std::size_t i = gd3 + 12; i + 1 < b.size(); i += 2) {
    if (b[i] == 0 && b[i + 1] == 0) {
      vgm.tags.push_back(field);
      field.clear();
    } else {
      field += static_cast<char>(b[i]);
    }
  }
  return vgm;
}

// The VGM holds the demo's start and two passes of the rows: it sends what the row
// player sends, at the same moments, plays the first pass once and loops the second
// back at the very sample the third pass begins. (Later passes may differ by a clock
// tick: now and then two readings of the clock are exactly 0.10 s apart and a row
// waits a third.)
// A name ending in .vgz, in any case, gets the same file gzip-compressed.
TEST_F(SongToolTest, TheVgzIsTheVgmCompressed) {
  WriteLoopVgm(kSong, Path("loop.vgm"));
  WriteLoopVgm(kSong, Path("loop.VGZ"));
  const auto vgm = FileBytes(Path("loop.vgm"));
  const auto vgz = FileBytes(Path("loop.VGZ"));
  const auto unpacked = Gunzip(std::string(vgz.begin(), vgz.end()));
  ASSERT_TRUE(unpacked) << "not a whole gzip file";
  EXPECT_EQ(*unpacked, std::string(vgm.begin(), vgm.end()));
  EXPECT_LT(vgz.size(), vgm.size() / 2);
}

TEST_F(SongToolTest, TheVgmLoopsRowsZeroToSixtyThreeSeamlessly) {
  WriteLoopVgm(kSong, Path("loop.vgm"));
  const VgmFile vgm = ReadVgm(Path("loop.vgm"));
  ASSERT_FALSE(vgm.writes.empty());

  // The demo itself, started as the export starts it, for three passes.
  ResetChip();
  ResetClock();
  ResetPlayer();
  StartSimulatedClock(kOfflineClockStart);
  StartOplPortLog();
  StartSong(LoaderBase(kSong), PlayChoice{});
  for (int row = 0; row < 64; ++row) PlayRow();
  const std::size_t secondPass = RegisterWrites(OplPortLog()).size();
  for (int row = 64; row < 3 * 64; ++row) PlayRow();
  const std::vector<OplWrite> demo = RegisterWrites(OplPortLog());

  // The loop point is the second pass's first write: the key-off of the bass's D-2.
  std::size_t loopAt = 0;
  while (loopAt < vgm.writes.size() && vgm.writes[loopAt].offset < vgm.loopOffset) ++loopAt;
  ASSERT_LT(loopAt, vgm.writes.size());
  EXPECT_EQ(vgm.writes[loopAt].offset, vgm.loopOffset);
  EXPECT_EQ(vgm.writes[loopAt].reg, 0xB0);
  EXPECT_EQ(vgm.writes[loopAt].value, 0);
  EXPECT_EQ(loopAt, secondPass);  // before it, the chip reset, the instruments, one pass
  EXPECT_EQ(vgm.total - vgm.loopSamples, vgm.writes[loopAt].position);

  const std::size_t loopWrites = vgm.writes.size() - loopAt;
  ASSERT_EQ(demo.size() - secondPass, 2 * loopWrites);
  for (std::size_t k = 0; k <= vgm.writes.size(); ++k) {
    SCOPED_TRACE(k);
    const bool looped = k >= vgm.writes.size();
    const auto& w = vgm.writes[looped ? k - loopWrites : k];
    const std::int64_t position = w.position + (looped ? vgm.loopSamples : 0);
    const OplWrite& d = demo[k];
    ASSERT_EQ(w.reg, d.reg);
    ASSERT_EQ(w.value, d.value);
    // A row's writes share the sample of its first; the row itself is at the VGM
    // sample nearest the chip's sample that first hears it.
    const double expected = std::ceil(d.time * kOplNativeRate) / kOplNativeRate * 44100;
    ASSERT_LE(position, expected + 1);
    ASSERT_GT(position, expected - 40);
    if (k == vgm.writes.size()) {
      EXPECT_NEAR(position, expected, 0.5);  // the seam
    }
  }
  EXPECT_EQ(vgm.tags.size(), 11u);
  EXPECT_EQ(vgm.tags[0], "breath");
  EXPECT_EQ(vgm.tags[2], "GALVORINE");
  EXPECT_EQ(vgm.tags[6], "The GALVORINE team");
  EXPECT_EQ(vgm.tags[9], "galvorine-song") << "who made the file";
}

// Every write a render sends, with its time.
class WriteLog final : public ChipOutput {
 public:
  explicit WriteLog(std::vector<TimedWrite>& writes) : writes_(writes) {}
  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    writes_.push_back({time, reg, value});
  }
  bool Finish(double) override { return true; }

 private:
  std::vector<TimedWrite>& writes_;
};

// The render's WAV and the VGM play the same writes, and every row starts at the
// same moment in both, to the sample at the VGM's 44100 Hz: a write reaches the WAV
// at the first of its samples (at 49716 Hz) not before it, and the VGM at the
// sample nearest that one.
TEST_F(SongToolTest, TheWavAndTheVgmStartEveryRowAtTheSameSample) {
  std::vector<TimedWrite> rendered;
  ResetChip();
  ResetClock();
  ResetPlayer();
  AddChipOutput(std::make_unique<WriteLog>(rendered));
  RenderRequest request;
  request.source = kSong;
  request.wavPath = Path("render.wav");
  request.loops = 2;
  ASSERT_EQ(RenderSong(request), 0);
  ResetChip();
  ResetClock();
  ResetPlayer();
  WriteLoopVgm(kSong, Path("loop.vgm"));
  const VgmFile vgm = ReadVgm(Path("loop.vgm"));

  ASSERT_EQ(vgm.writes.size(), rendered.size());
  int rows = 0;
  for (std::size_t k = 0; k < rendered.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(vgm.writes[k].reg, rendered[k].reg);
    ASSERT_EQ(vgm.writes[k].value, rendered[k].value);
    // A row's first write: the ones before it were sent a row or more earlier.
    if (k == 0 || rendered[k].time - rendered[k - 1].time < 0.05) continue;
    ++rows;
    const double wav = std::ceil(rendered[k].time * kOplNativeRate) / kOplNativeRate;
    ASSERT_EQ(vgm.writes[k].position, std::llround(wav * 44100));
  }
  EXPECT_GT(rows, 2 * 16);  // the rows that have events, in both passes
}

// The play command as a musician runs it, with SDL's file-writing "disk" driver as
// the sound card: it plays, takes a saved edit, and ends in order on Ctrl-C,
// leaving no staged files behind.
TEST_F(SongToolTest, PlayTakesASavedEditAndEndsInOrderOnCtrlC) {
  const std::string song = Path("live.song");
  WriteText(song, SongText({{0, "C-3 --- --- --- ---"}}));
  std::filesystem::create_directory(Path("tmp"));
  const std::string out = Path("out.txt"), card = Path("card.raw");
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", card.c_str(), 1);
    setenv("TMPDIR", Path("tmp").c_str(), 1);
    if (!freopen(out.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
    execl(GALVORINE_SONG_TOOL, "galvorine-song", "play", song.c_str(), "--mute", "4", nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // A failed check must not leave the program playing.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } reaper{pid};
  // Waits up to five seconds for the program to have printed `text`.
  auto printed = [&](const std::string& text) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream file(out);
      const std::string so_far{std::istreambuf_iterator<char>(file), {}};
      if (so_far.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  EXPECT_TRUE(printed("playing " + song + " from row 0, voices 0,1,2,3;"));
  WriteText(song, SongText({{0, "D-3 --- --- --- ---"}}));
  EXPECT_TRUE(printed("reloaded " + song + ", playing on at row "));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  reaper.pid = 0;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_TRUE(std::filesystem::is_empty(Path("tmp")));
  const auto played = FileBytes(card);
  EXPECT_GT(played.size(), 4u * 4000);  // more than 80 ms of sound
  EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](std::uint8_t b) { return b != 0; }));
}

}  // namespace

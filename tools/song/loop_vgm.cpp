#include "song/loop_vgm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "chip/backends.h"
#include "chip/chip_output.h"
#include "chip/socket.h"
#include "hosts/headless.h"
#include "machine/timeline.h"
#include "music/player.h"
#include "music/song.h"
#include "recorders/vgz.h"
#include "song/memory_image.h"
#include "song/session.h"

namespace {

constexpr int kVgmRate = 44100;
constexpr std::uint32_t kVgmVersion = 0x151;
constexpr std::uint32_t kYm3812Clock = 3579545;
constexpr std::size_t kHeaderBytes = 0x80;
constexpr std::uint8_t kCmdYm3812Write = 0x5A;
constexpr std::uint8_t kCmdWait = 0x61;  // a 16-bit count of samples follows
constexpr std::uint8_t kCmdEnd = 0x66;
constexpr std::int64_t kLongestWait = 0xFFFF;
// AdPlug, and with it adplay, skips waits shorter than this; the writes of one row
// lie closer together (about 17 VGM samples), so they share their first one's sample.
constexpr std::int64_t kShortestWait = 40;
// The format stores its numbers least significant byte first.
void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Put(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
  out.insert(out.end(), bytes);
}

// An output of the chip that keeps every write it is sent, timed as a recording of
// the chip's sound hears it: at the first of the chip's samples not before it. The
// VGM's sample nearest that one keeps each row where the render's WAV has it.
class WriteLog final : public ChipOutput {
 public:
  explicit WriteLog(std::vector<TimedWrite>& writes) : writes_(writes) {}
  void Write(double time, std::uint8_t reg, std::uint8_t value) override {
    const double heard = std::ceil(time * kOplNativeRate) / kOplNativeRate;
    writes_.push_back({heard, reg, value});
  }
  bool Finish(double) override { return true; }

 private:
  std::vector<TimedWrite>& writes_;
};

}  // namespace

std::vector<std::uint8_t> MakeLoopVgm(std::span<const TimedWrite> writes, std::size_t loopStart,
                                      double loopTime, double endTime, const VgmTrack& track) {
  std::vector<std::uint8_t> out(kHeaderBytes, 0);
  std::int64_t position = 0;  // VGM samples waited so far
  std::int64_t moved = 0;     // samples the loop is moved back by (see below)
  // Waits up to the sample nearest `time`, unless that is closer than kShortestWait:
  // then what follows shares the last wait's sample, and the next wait makes up for
  // it. The loop's end is waited for exactly, so the loop lasts as long as the pass.
  auto waitUntil = [&](double time, bool exact) {
    const std::int64_t target = std::llround(time * kVgmRate) - moved;
    if (target - position < (exact ? 1 : kShortestWait)) return;
    while (target > position) {
      std::int64_t wait = std::min(target - position, kLongestWait);
      const std::int64_t rest = target - position - wait;
      if (rest > 0 && rest < kShortestWait)
        wait -= kShortestWait;  // leave the last piece long enough
      Put(out, {kCmdWait, static_cast<std::uint8_t>(wait), static_cast<std::uint8_t>(wait >> 8)});
      position += wait;
    }
  };
  std::size_t loopOffset = 0;
  std::int64_t loopPosition = 0;
  for (std::size_t i = 0; i <= writes.size(); ++i) {
    if (i == loopStart) {
      // The loop begins exactly at its time; if that is too close to be waited for,
      // the whole loop moves back to where the file stands.
      const std::int64_t start = std::llround(loopTime * kVgmRate);
      if (start - position < kShortestWait) moved = start - position;
      waitUntil(loopTime, true);
      loopOffset = out.size();
      loopPosition = position;
    }
    if (i == writes.size()) break;
    waitUntil(writes[i].time, false);
    Put(out, {kCmdYm3812Write, writes[i].reg, writes[i].value});
  }
  waitUntil(endTime, true);
  out.push_back(kCmdEnd);
  const std::size_t gd3At = out.size();
  const std::vector<std::uint8_t> gd3 = MakeVgmTag(track);
  out.insert(out.end(), gd3.begin(), gd3.end());

  auto field = [&](std::size_t at, std::uint64_t value) {
    PutLittleEndian(&out[at], static_cast<std::uint32_t>(value), 4);
  };
  std::memcpy(out.data(), "Vgm ", 4);
  field(0x04, out.size() - 0x04);
  field(0x08, kVgmVersion);
  field(0x14, gd3At - 0x14);
  field(0x18, static_cast<std::uint64_t>(position));
  field(0x1C, loopOffset - 0x1C);
  field(0x20, static_cast<std::uint64_t>(position - loopPosition));
  field(0x34, kHeaderBytes - 0x34);
  field(0x50, kYm3812Clock);
  return out;
}

void WriteLoopVgm(const std::string& songPath, const std::string& vgmPath) {
  const SongTables tables = CompileSongText(ReadSongText(songPath), songPath);
  const std::string base = StageSong(tables);
  VgmTrack track{tables.title, tables.author, "galvorine-song"};
  if (track.title.empty()) track.title = std::filesystem::path(songPath).stem().string();

  // Two passes of the rows, and the moment the third would begin. Each row's start
  // is the moment it is due: the first at once, the others when the row player's
  // wait would end (waited for here, so the row player finds them due). The file
  // keeps the moments as they are, so it runs with the render's WAV row for row:
  // the first pass plays once (its row 0 is shorter, as the demo's own is), the
  // second is the loop.
  UseHost(kHeadlessHost);
  InsertOplSocket();
  StartSimulatedClock(kOfflineClockStart);
  std::vector<TimedWrite> writes;
  AddChipOutput(std::make_unique<WriteLog>(writes));
  StartSong(base, PlayChoice{});
  std::size_t loopStart = 0;  // index of the second pass's first write
  double loopDue = 0;         // the moment the second pass is due
  double lead = 0;            // from a row's due moment to the moment its first write is heard
  for (int row = 0; row < 2 * SongLength; ++row) {
    if (row == SongLength) {
      WaitForTheNextRow();
      loopStart = writes.size();
      loopDue = MachineTime();
    }
    PlayRow();
    if (row == SongLength && writes.size() > loopStart) lead = writes[loopStart].time - loopDue;
  }
  WaitForTheNextRow();
  // The loop starts and ends as its first write is heard, in this pass and the next.
  const double loopTime = loopDue + lead;
  const double end = std::ceil((MachineTime() + lead) * kOplNativeRate) / kOplNativeRate;
  FinishChipOutputs();
  const auto bytes = MakeLoopVgm(writes, loopStart, loopTime, end, track);
  if (!IsVgzName(vgmPath)) {
    WriteWholeFile(vgmPath, bytes);
    return;
  }
  const std::vector<std::uint8_t> compressed = GzipWhole(bytes);
  if (compressed.empty()) throw SongFileError(vgmPath + ": zlib could not compress the VGM");
  WriteWholeFile(vgmPath, compressed);
}

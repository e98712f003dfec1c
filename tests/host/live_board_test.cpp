// The live demo on a simulated RetroWave OPL3 under a private X display: the board
// hears the writes of the offline render's VGM, in the same order, each row within
// 20 ms of its machine time; the board's start and reset come first, the key-offs
// and the reset last; and a board that is unplugged mid-run is told of in one line.
//
// The live demo's clock is the local time of day, which the offline render cannot
// take, so the rows' machine times are found from the BIOS ticks instead: the live
// clock counts them from midnight by CLOCK_REALTIME at its start and CLOCK_MONOTONIC
// since, the same clocks this test reads, so the moment of every tick is known here
// to microseconds. Every row after the first comes at a tick (the row player's wait
// ends at one); the first comes as the first frame is drawn, at no tick.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/pc/clock_internal.h"
#include "private_x_server.h"
#include "run_program.h"
#include "tests/support/board_simulator.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTickSeconds = 65536.0 / 1193182.0;
constexpr double kRowTolerance = 0.020;
constexpr float kRowInterval = 0.1f;  // the row player's TickInterval

struct Timed {
  std::uint16_t reg;
  std::uint8_t value;
  double seconds;
};

// Every YM3812 write of a VGM file, with its time in seconds.
std::vector<Timed> VgmWrites(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<std::uint8_t> vgm((std::istreambuf_iterator<char>(file)), {});
  std::vector<Timed> writes;
  if (vgm.size() < 0x40) return writes;
  std::size_t at = 0x34 + (vgm[0x34] | vgm[0x35] << 8 | vgm[0x36] << 16 | vgm[0x37] << 24);
  long samples = 0;
  while (at < vgm.size()) {
    const std::uint8_t command = vgm[at];
    if (command == 0x5A && at + 2 < vgm.size()) {
      writes.push_back({vgm[at + 1], vgm[at + 2], samples / 44100.0});
      at += 3;
    } else if (command == 0x61 && at + 2 < vgm.size()) {
      samples += vgm[at + 1] | vgm[at + 2] << 8;
      at += 3;
    } else if (command == 0x62 || command == 0x63) {
      samples += command == 0x62 ? 735 : 882;
      ++at;
    } else if (command >= 0x70 && command <= 0x7F) {
      samples += (command & 0x0F) + 1;
      ++at;
    } else {
      break;  // 66h: the end
    }
  }
  return writes;
}

// Local time of day less the steady clock, in seconds: the steady clock's moment
// of a time of day, as the live clock maps them.
double TimeOfDayLessSteady() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const double steady = SteadySeconds();
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const double day =
      local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
  return day - steady;
}

// The tick at which the row after one at `tick` is due, by the row player's rule.
std::int64_t NextRowTick(std::int64_t tick) {
  const Real last = ReadingOfTick(tick);
  for (std::int64_t next = tick + 1;; ++next) {
    const Real t = ReadingOfTick(next);
    if (t < last || !(static_cast<double>(last) + static_cast<double>(kRowInterval) > t))
      return next;
  }
}

class LiveBoard : public testing::Test {
 protected:
  void SetUp() override {
    if (FindXvfb().empty()) GTEST_SKIP() << "Xvfb is not installed";
    const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
    for (const char* name : {"breath.MTP", "breath.MTI"}) {
      fs::copy_file(songs / name, root_.path() / name);
    }
  }
  ProgramRun Start(const PrivateXServer& server, const std::string& opl) {
    ProgramSetting setting;
    setting.folder = root_.path().string();
    setting.set = {"DISPLAY=" + server.Name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                   "ASAN_OPTIONS=detect_leaks=0"};
    setting.unset = {"WAYLAND_DISPLAY"};
    return StartProgram({"--window", "--opl", opl}, setting, root_.path().string());
  }
  TempFolder root_;
};

TEST_F(LiveBoard, TheBoardHearsTheRendersWritesInOrderEachRowWithinTwentyMillisecondsOfItsTime) {
  PrivateXServer server(640, 480);
  ASSERT_TRUE(server.Running());
  BoardSimulator board(OplBoard::kRetroWave);
  ASSERT_TRUE(board.Ready());
  const double offset = TimeOfDayLessSteady();
  ProgramRun run = Start(server, "retrowave:" + board.Device());
  // About 200 frames: the start's 273 writes, then up to 15 a row.
  board.WaitForWrites(1500, 60.0);
  kill(run.pid, SIGTERM);  // a signal's end: key-offs and the reset all the same
  const ProgramResult result = FinishProgramWithin(run, 20.0);
  ASSERT_TRUE(result.exited) << result.err;
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
  board.WaitUntilQuiet(0.2, 3.0);
  const std::vector<std::string> faults = board.Faults();
  ASSERT_TRUE(faults.empty()) << faults.front();

  // The board's start, its reset and the OPL2-compatible mode first; a reset last.
  const std::vector<BoardArrival> heard = board.Arrivals();
  ASSERT_GE(heard.size(), 1500u);
  ASSERT_EQ(heard[0].kind, BoardArrival::Kind::kStart);
  ASSERT_EQ(heard[1].kind, BoardArrival::Kind::kReset);
  ASSERT_EQ(heard[2].kind, BoardArrival::Kind::kWrite);
  EXPECT_EQ(heard[2].reg, 0x105);
  EXPECT_EQ(heard[2].value, 0x00);
  ASSERT_EQ(heard.back().kind, BoardArrival::Kind::kReset);
  std::vector<BoardArrival> live(heard.begin() + 3, heard.end() - 1);
  for (const BoardArrival& a : live) ASSERT_EQ(a.kind, BoardArrival::Kind::kWrite);

  // Every voice is keyed off before that last reset.
  std::uint8_t keyBlock[9] = {};
  for (const BoardArrival& a : live) {
    if (a.reg >= 0xB0 && a.reg <= 0xB8) keyBlock[a.reg - 0xB0] = a.value;
  }
  for (int voice = 0; voice < 9; ++voice) EXPECT_EQ(keyBlock[voice] & 0x20, 0) << "voice " << voice;

  // The same writes in the same order as the offline render's VGM, but for the end's
  // key-offs (a render of 400 frames outlasts the live run).
  const fs::path vgm = root_.path() / "board.vgm";
  ProgramSetting offline;
  offline.folder = root_.path().string();
  const ProgramResult render = RunProgram({"--output", vgm.string(), "--frames", "400", "--quiet"},
                                          offline, root_.path().string());
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const std::vector<Timed> rendered = VgmWrites(vgm);
  std::size_t same = 0;
  while (same < live.size() && same < rendered.size() && live[same].reg == rendered[same].reg &&
         live[same].value == rendered[same].value) {
    ++same;
  }
  for (std::size_t k = same; k < live.size(); ++k) {
    EXPECT_TRUE(live[k].reg >= 0xB0 && live[k].reg <= 0xB8 && (live[k].value & 0x20) == 0)
        << "write " << k << " of the live run, " << live[k].reg << "=" << int(live[k].value)
        << ", is not the render's " << rendered[k].reg << "=" << int(rendered[k].value);
  }
  ASSERT_GT(same, 1400u);

  // The rows, by the render's times: a row's writes come together, rows a tick or
  // more apart. Each row after the first is due at a BIOS tick; the ticks found from
  // the arrivals must follow one another as the row player's rule has them, so a
  // board a whole tick late could not pass for one on time.
  std::vector<std::size_t> rowStarts;
  for (std::size_t k = 1; k < same; ++k) {
    if (rendered[k].seconds - rendered[k - 1].seconds > kTickSeconds / 2) rowStarts.push_back(k);
  }
  ASSERT_GT(rowStarts.size(), 100u);
  std::vector<double> lateness;
  std::int64_t previousTick = -1;
  for (std::size_t start : rowStarts) {
    const std::int64_t tick =
        static_cast<std::int64_t>(std::floor((live[start].seconds + offset) / kTickSeconds));
    if (previousTick >= 0) {
      // Rows without a note write nothing: the ticks between are theirs.
      std::int64_t due = NextRowTick(previousTick);
      while (due < tick) due = NextRowTick(due);
      EXPECT_EQ(tick, due) << "the row of write " << start;
    }
    previousTick = tick;
    const double tickSeconds = static_cast<double>(tick) * kTickSeconds - offset;
    for (std::size_t k = start;
         k < same && (k == start || rendered[k].seconds == rendered[start].seconds); ++k) {
      lateness.push_back(live[k].seconds - tickSeconds);
    }
  }
  std::sort(lateness.begin(), lateness.end());
  const double median = lateness[lateness.size() / 2];
  std::printf(
      "%zu row writes after their machine time: least %.1f ms, median %.1f ms, most %.1f ms\n",
      lateness.size(), 1000 * lateness.front(), 1000 * median, 1000 * lateness.back());
  RecordProperty("latest_ms", std::to_string(1000 * lateness.back()));
  EXPECT_GE(lateness.front(), 0.0);
  EXPECT_LE(lateness.back(), kRowTolerance);
}

TEST_F(LiveBoard, ABoardUnpluggedMidRunIsOneLineAndTheDemoPlaysOnSilent) {
  PrivateXServer server(640, 480);
  ASSERT_TRUE(server.Running());
  BoardSimulator board(OplBoard::kOpl2Board);
  ASSERT_TRUE(board.Ready());
  ProgramRun run = Start(server, "opl2board:" + board.Device());
  ASSERT_TRUE(board.WaitForWrites(400, 60.0));
  board.Unplug();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Still running, rows going on without the board.
  siginfo_t info{};
  EXPECT_EQ(waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(info.si_pid, 0) << "the demo ended with its board";
  kill(run.pid, SIGTERM);
  const ProgramResult result = FinishProgramWithin(run, 20.0);
  EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
  const std::string line = "the OPL2 Audio Board at " + board.Device() + " is gone";
  EXPECT_NE(result.err.find(line), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

}  // namespace

namespace {

TEST(BoardOption, AnOfflineRenderOrAMistakenBoardIsRefusedInOneLine) {
  TempFolder root;
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  const Case cases[] = {
      {{"--opl", "retrowave:/dev/ttyACM0", "--output", "a.wav"},
       "an offline render plays on no board"},
      {{"--opl", "opl3duo:"}, "--opl opl3duo: needs the board's device"},
      {{"--opl", "retrowav:/dev/ttyACM0"}, "or a board: retrowave:DEVICE, opl2board:DEVICE"},
  };
  for (const Case& c : cases) {
    ProgramSetting setting;
    setting.folder = root.path().string();
    const ProgramResult result = RunProgram(c.args, setting, root.path().string());
    EXPECT_EQ(result.exitCode, 2) << c.said;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(root.path() / "a.wav"));
  }
}

}  // namespace

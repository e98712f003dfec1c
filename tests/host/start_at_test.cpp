// The live demo started at a later frame, without a window: the demo runs in a
// child process of its own through the frames before the start, and a stand-in for
// the live row records the first frame it is given to show, to be held against the
// offline render's PNG of the same frame from the same time of day.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "chip/socket.h"
#include "driver/demo.h"
#include "hosts/options.h"
#include "machine/host.h"
#include "machine/screen.h"
#include "machine/timeline.h"
#include "pc/display.h"
#include "pc/opl2.h"
#include "platform/hosts/live/start_at_internal.h"
#include "platform/pc/clock_internal.h"
#include "png_reader.h"
#include "recorders/png_writer.h"
#include "run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The stand-in for the live row, in the child.
std::string ShownPath;  // where the first frame shown goes, and beside it what stood then
int DisplaysOpened = 0;

bool CountOpenedDisplay() {
  ++DisplaysOpened;
  return true;
}

// The first frame it is given: its picture, and how the machine stands, then the end.
[[noreturn]] void RecordFirstFrameShown() {
  std::string error;
  const bool written = WriteIndexedPng(ShownPath, kScreenWidth, kScreenHeight, ScreenPixels(),
                                       PaletteRegisters(), PixelShape::kScreen, error);
  int keyed = 0;
  for (const ChipRegisterState& r : ChipNow().registers) {
    keyed += r.reg >= kOplKeyBlock && r.reg <= kOplKeyBlock + 8 && (r.value & kOplKeyOn) != 0;
  }
  std::ofstream facts(ShownPath + ".txt");
  facts << "displays opened " << DisplaysOpened << ", simulated " << TimelineIsSimulated()
        << ", voices keyed on " << (keyed > 0 ? "some" : "none") << "\n";
  facts.close();
  _exit(written && facts ? 0 : 3);
}

// The demo from its start to the first frame shown at `frame`, in a child process.
bool RunToFirstFrameShown(long frame, double timeOfDay, const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    ShownPath = path;
    InsertOplSocket();
    HostOperations shown;
    shown.openDisplay = CountOpenedDisplay;
    shown.presentFrame = RecordFirstFrameShown;
    StartAtFrame(frame, timeOfDay, shown);
    RunDemo();
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(StartAt, FirstFrameShownIsTheRendersFrameWithTheMusicOnItsRow) {
  struct Case {
    long frame;
    const char* clock;
    double timeOfDay;
  };
  const Case cases[] = {
      {1, "12:00:00", 12 * 3600.0},  // no frame before it: the window opens at once
      {2, "12:00:00", 12 * 3600.0},
      // Phase 2 begins 63 s in: across midnight, the trails reseeded on either side.
      {kFirstFrameOfPhaseTwo, "23:59:30", 23 * 3600 + 59 * 60 + 30.0},
      {2000, "06:30:15", 6 * 3600 + 30 * 60 + 15.0},
  };
  const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " from " << c.clock);
    TempFolder folder;
    const std::string rendered = folder / "rendered.png";
    const ProgramResult render =
        RunProgram({"--output", rendered, "--frames", std::to_string(c.frame), "--clock", c.clock,
                    "--opl", "none", "--quiet"},
                   {songs.string(), {"SDL_AUDIODRIVER=dummy"}, {"DISPLAY", "WAYLAND_DISPLAY"}},
                   folder.path().string());
    ASSERT_EQ(render.exitCode, 0) << render.err;

    const std::string shown = folder / "shown.png";
    ASSERT_TRUE(RunToFirstFrameShown(c.frame, c.timeOfDay, shown)) << "no frame was shown";
    // The display opened once, at this frame; time real from here; the notes sound.
    EXPECT_EQ(ReadWholeFile(shown + ".txt"), "displays opened 1, simulated 0, voices keyed on " +
                                                 std::string(c.frame > 1 ? "some" : "none") + "\n");
    const PngPicture want = ReadPng(rendered);
    const PngPicture got = ReadPng(shown);
    ASSERT_TRUE(want.ok && got.ok) << want.error << got.error;
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < want.rgb.size(); k += 3) {
      wrong += want.rgb[k] != got.rgb[k] || want.rgb[k + 1] != got.rgb[k + 1] ||
               want.rgb[k + 2] != got.rgb[k + 2];
    }
    EXPECT_EQ(wrong, 0u) << "pixels unlike the render's frame " << c.frame;
    EXPECT_TRUE(ReadWholeFile(shown) == ReadWholeFile(rendered)) << "the PNGs' bytes differ";
  }
}

}  // namespace

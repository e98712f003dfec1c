// Every emulator with every sound output at once: a render that writes the WAV, the
// five voices, the VGM and an MKV gives each file exactly what a render of that
// output alone gives. Each recording runs a chip of its own on a thread of its own,
// so this is where chips of one core meet on several threads (the MAME and DOSBox
// cores keep state of the whole process).
//
// The WAVs and the VGM are compared byte for byte. An MKV carries a random segment
// identifier and the time it was made, so two renders never give the same bytes:
// it is compared as a player reads it, every picture with its time and pixels and
// every sample of its lossless sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/video/av_sync.h"
#include "tests/video/media_reader.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSongs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
// Four seconds of the song: long enough for its bass and lead to enter, and for the
// DOSBox core's voices to part from its mix where they are rendered in other pieces.
constexpr int kFrames = 40;

struct Output {
  const char* name;
  std::vector<std::string> files;  // what it writes
};
const Output kOutputs[] = {
    {"mix.wav", {"mix.wav"}},
    {"voice%d.wav", {"voice0.wav", "voice1.wav", "voice2.wav", "voice3.wav", "voice4.wav"}},
    {"chip.vgm", {"chip.vgm"}},
    {"video.mkv", {"video.mkv"}},
};

class EmulatorOutputs : public testing::TestWithParam<const char*> {
 protected:
  // Renders the outputs with the backend under test in a folder of their own.
  fs::path Render(const std::string& name, const std::vector<const Output*>& outputs) {
    fs::path folder = root_.path() / name;
    fs::create_directories(folder);
    fs::copy_file(kSongs / "breath.MTP", folder / "breath.MTP");
    fs::copy_file(kSongs / "breath.MTI", folder / "breath.MTI");
    std::vector<std::string> args = {"--frames", std::to_string(kFrames), "--opl", GetParam()};
    for (const Output* output : outputs) args.insert(args.end(), {"--output", output->name});
    const ProgramResult result = RunProgram(
        args, {folder.string(), {"SDL_AUDIODRIVER=dummy"}, {"DISPLAY", "WAYLAND_DISPLAY"}},
        root_.path().string());
    EXPECT_TRUE(result.exited) << name << ": killed by signal " << result.signal;
    EXPECT_EQ(result.exitCode, 0) << name << ": " << result.err;
    return folder;
  }

  TempFolder root_;
};

void ExpectSameVideo(const fs::path& together, const fs::path& alone) {
  std::string error;
  std::vector<DecodedPicture> pictures[2];
  DecodedSound sounds[2];
  const fs::path paths[2] = {together, alone};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(ReadPictures(paths[i].string(), true, pictures[i], error)) << error;
    ASSERT_TRUE(ReadSound(paths[i].string(), sounds[i], error)) << error;
  }
  ASSERT_EQ(pictures[0].size(), pictures[1].size());
  ASSERT_GT(pictures[0].size(), 0u);
  for (std::size_t n = 0; n < pictures[0].size(); ++n) {
    EXPECT_EQ(pictures[0][n].time, pictures[1][n].time) << "picture " << n;
    EXPECT_TRUE(pictures[0][n].rgb == pictures[1][n].rgb) << "picture " << n;
  }
  EXPECT_EQ(sounds[0].start, sounds[1].start);
  ASSERT_EQ(sounds[0].samples.size(), sounds[1].samples.size());
  std::size_t differing = 0;
  for (std::size_t n = 0; n < sounds[0].samples.size(); ++n) {
    differing += sounds[0].samples[n] != sounds[1].samples[n];
  }
  EXPECT_EQ(differing, 0u) << "of " << sounds[0].samples.size() << " samples of the sound";
}

TEST_P(EmulatorOutputs, EachFileIsWhatItsOutputAloneWrites) {
  std::vector<const Output*> all;
  for (const Output& output : kOutputs) all.push_back(&output);
  const fs::path together = Render("together", all);
  for (const Output& output : kOutputs) {
    SCOPED_TRACE(output.name);
    const fs::path alone = Render(std::string("alone-") + output.files.front(), {&output});
    for (const std::string& file : output.files) {
      ASSERT_TRUE(fs::exists(together / file)) << file;
      if (file.ends_with(".mkv")) {
        ExpectSameVideo(together / file, alone / file);
      } else {
        EXPECT_TRUE(ReadWholeFile(together / file) == ReadWholeFile(alone / file)) << file;
      }
    }
  }

  // And the voices, each on a chip of its own, still sum to the mix.
  const std::vector<float> mix = av_sync::WavLeft(together / "mix.wav");
  std::vector<float> sum(mix.size());
  for (int voice = 0; voice < 5; ++voice) {
    const std::vector<float> alone =
        av_sync::WavLeft(together / ("voice" + std::to_string(voice) + ".wav"));
    ASSERT_EQ(alone.size(), mix.size()) << "voice " << voice;
    for (std::size_t n = 0; n < mix.size(); ++n) sum[n] += alone[n];
  }
  float largest = 0;
  for (std::size_t n = 0; n < mix.size(); ++n)
    largest = std::max(largest, std::abs(sum[n] - mix[n]));
  EXPECT_LE(largest, 3.0f) << "each of the five rounds its own samples, and no more";
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, EmulatorOutputs,
                         testing::Values("nuked", "mame", "woody", "none"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

}  // namespace

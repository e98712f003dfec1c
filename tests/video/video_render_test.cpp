// Videos, stems and the progress line of the built program's offline render, read
// back as a user's tools would read them: ffprobe for what the files say they hold,
// FFmpeg's decoders for what they really hold.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "tests/host/png_reader.h"
#include "tests/host/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/video/av_sync.h"
#include "tests/video/media_reader.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSongs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
constexpr int kChipRate = 49716;

ProgramSetting Headless(const fs::path& folder) {
  return {folder.string(), {"SDL_AUDIODRIVER=dummy"}, {"DISPLAY", "WAYLAND_DISPLAY"}};
}

// What ffprobe says of a file, as its flat keys: "streams.stream.0.codec_name" and so on.
std::map<std::string, std::string> Probe(const std::string& path) {
  std::map<std::string, std::string> fields;
  const std::string command = "ffprobe -v error -show_streams -show_format -of flat '" + path + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return fields;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    std::string value = text.substr(equals + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '"')) value.pop_back();
    if (!value.empty() && value.front() == '"') value.erase(0, 1);
    fields[text.substr(0, equals)] = value;
  }
  pclose(pipe);
  return fields;
}

bool HaveFfprobe() {
  return std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

double WavSeconds(const fs::path& path) {
  return (fs::file_size(path) - 44) / 4.0 / kChipRate;
}

class VideoRender : public testing::Test {
 protected:
  fs::path SongFolder(const std::string& name) {
    fs::path folder = root_.path() / name;
    fs::create_directories(folder / "frames");
    fs::create_directories(folder / "voices");
    fs::copy_file(kSongs / "breath.MTP", folder / "breath.MTP");
    fs::copy_file(kSongs / "breath.MTI", folder / "breath.MTI");
    return folder;
  }
  ProgramResult Run(const std::vector<std::string>& args, const fs::path& folder) {
    return RunProgram(args, Headless(folder), root_.path().string());
  }
  TempFolder root_;
};

constexpr int kFrames = 60;

// One render with every kind of output, made once and read by each test below.
class FullRender : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempFolder;
    folder_ = root_->path() / "all";
    fs::create_directories(folder_ / "frames");
    fs::create_directories(folder_ / "voices");
    fs::copy_file(kSongs / "breath.MTP", folder_ / "breath.MTP");
    fs::copy_file(kSongs / "breath.MTI", folder_ / "breath.MTI");
    result_ = new ProgramResult(
        RunProgram({"--frames", std::to_string(kFrames), "--output", "a.mp4", "--output", "a.mkv",
                    "--output", "a.webm", "--output", "a.wav", "--output", "a.vgm", "--output",
                    "frames/%05d.png", "--output", "voices/voice%d.wav"},
                   Headless(folder_), root_->path().string()));
  }
  static void TearDownTestSuite() {
    delete result_;
    delete root_;
  }
  void SetUp() override {
    ASSERT_TRUE(result_->exited) << "signal " << result_->signal;
    ASSERT_EQ(result_->exitCode, 0) << result_->err;
    EXPECT_EQ(result_->err, "") << "nothing on standard error when it is not a terminal";
  }
  static std::string At(const std::string& name) { return (folder_ / name).string(); }

  static inline TempFolder* root_ = nullptr;
  static inline fs::path folder_;
  static inline ProgramResult* result_ = nullptr;
};

TEST_F(FullRender, EachVideoHoldsWhatItsKindPromises) {
  if (!HaveFfprobe()) GTEST_SKIP() << "no ffprobe";
  struct Case {
    std::string file, video, pixels, sound, format, width, height;
  };
  // 4:2:0 at even factors (10x12), RGB at 5x6: square pixels either way.
  const Case cases[] = {
      {"a.mp4", "h264", "yuv420p", "aac", "mov,mp4,m4a,3gp,3g2,mj2", "3200", "2400"},
      {"a.mkv", "h264", "gbrp", "flac", "matroska,webm", "1600", "1200"},
      {"a.webm", "vp9", "yuv420p", "opus", "matroska,webm", "3200", "2400"},
  };
  const double seconds = WavSeconds(folder_ / "a.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto probe = Probe(At(c.file));
    EXPECT_EQ(probe["format.format_name"], c.format);
    EXPECT_EQ(probe["format.nb_streams"], "2");
    EXPECT_EQ(probe["streams.stream.0.codec_type"], "video");
    EXPECT_EQ(probe["streams.stream.0.codec_name"], c.video);
    EXPECT_EQ(probe["streams.stream.0.pix_fmt"], c.pixels);
    EXPECT_EQ(probe["streams.stream.0.width"], c.width);
    EXPECT_EQ(probe["streams.stream.0.height"], c.height);
    EXPECT_EQ(probe["streams.stream.0.sample_aspect_ratio"], "1:1");
    EXPECT_EQ(probe["streams.stream.0.display_aspect_ratio"], "4:3");
    EXPECT_EQ(probe["streams.stream.1.codec_type"], "audio");
    EXPECT_EQ(probe["streams.stream.1.codec_name"], c.sound);
    EXPECT_EQ(probe["streams.stream.1.sample_rate"], "48000");
    EXPECT_EQ(probe["streams.stream.1.channels"], "2");
    // As long as the sound of the render, give or take a frame of the sound codec.
    EXPECT_NEAR(std::stod(probe["format.duration"]), seconds, 0.03);
  }
  auto mp4 = Probe(At("a.mp4"));
  EXPECT_EQ(mp4["streams.stream.0.profile"], "High");
  EXPECT_EQ(mp4["streams.stream.0.color_space"], "bt709");
  EXPECT_NEAR(std::stod(mp4["streams.stream.0.duration"]), seconds, 0.002);
  EXPECT_NEAR(std::stod(mp4["streams.stream.1.duration"]), seconds, 0.03);
  // The index is at the front, so players start before the file is all there.
  const std::vector<unsigned char> bytes = av_sync::ReadBytes(At("a.mp4"));
  const std::string file(bytes.begin(), bytes.end());
  EXPECT_LT(file.find("moov"), file.find("mdat"));
  EXPECT_EQ(file.find("moof"), std::string::npos) << "one plain file, no fragments left";
}

// Lossless: every decoded picture is the PNG of its frame, each pixel 5 wide and 6 high.
TEST_F(FullRender, EveryMkvPictureIsItsFramesPngEnlarged) {
  std::vector<DecodedPicture> pictures;
  std::string error;
  ASSERT_TRUE(ReadPictures(At("a.mkv"), true, pictures, error)) << error;
  ASSERT_EQ(pictures.size(), static_cast<std::size_t>(kFrames)) << "one picture per frame";
  for (int frame = 1; frame <= kFrames; ++frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/%05d.png", frame);
    const PngPicture png = ReadPng(At(name));
    ASSERT_TRUE(png.ok) << name;
    const DecodedPicture& picture = pictures[frame - 1];
    ASSERT_EQ(picture.rgb.size(), 1600u * 1200u * 3u) << name;
    long differing = 0;
    for (int y = 0; y < 1200; ++y) {
      for (int x = 0; x < 1600; ++x) {
        const std::uint8_t* want = &png.rgb[3 * ((y / 6) * 320 + x / 5)];
        const std::uint8_t* got = &picture.rgb[3 * (y * 1600 + x)];
        differing += want[0] != got[0] || want[1] != got[1] || want[2] != got[2];
      }
    }
    EXPECT_EQ(differing, 0) << name;
  }
}

// Every picture carries its frame's time on the BIOS clock: the first from 0, the
// others two or three ticks apart, the same in every kind of file.
TEST_F(FullRender, PicturesCarryTheirFramesTimes) {
  constexpr double kTick = 65536 / 1193182.0;
  std::vector<DecodedPicture> mkv, mp4, webm;
  std::string error;
  ASSERT_TRUE(ReadPictures(At("a.mkv"), false, mkv, error)) << error;
  ASSERT_TRUE(ReadPictures(At("a.mp4"), false, mp4, error)) << error;
  ASSERT_TRUE(ReadPictures(At("a.webm"), false, webm, error)) << error;
  ASSERT_EQ(mp4.size(), mkv.size());
  ASSERT_EQ(webm.size(), mkv.size());
  EXPECT_EQ(mp4[0].time, 0);
  for (std::size_t k = 0; k < mkv.size(); ++k) {
    // Matroska counts milliseconds; WebM's Opus moves both streams by its 6.5 ms delay.
    EXPECT_NEAR(mkv[k].time, mp4[k].time, 0.0006) << k;
    EXPECT_NEAR(webm[k].time - webm[0].time, mp4[k].time, 0.0011) << k;
    // From the third frame on, every frame starts just after a clock tick.
    if (k >= 3) {
      const double ticks = (mp4[k].time - mp4[k - 1].time) / kTick;
      EXPECT_TRUE(std::abs(ticks - 2) < 0.01 || std::abs(ticks - 3) < 0.01) << k << ": " << ticks;
    }
  }
}

TEST_F(FullRender, RowsSoundWithTheirPictures) {
  const std::vector<float> wav = av_sync::WavLeft(At("a.wav"));
  const double end = wav.size() / static_cast<double>(kChipRate);
  for (const char* file : {"a.mp4", "a.mkv", "a.webm"}) {
    SCOPED_TRACE(file);
    std::vector<DecodedPicture> pictures;
    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(ReadPictures(At(file), false, pictures, error)) << error;
    ASSERT_TRUE(ReadSound(At(file), sound, error)) << error;
    const auto rows = av_sync::RowSounds(av_sync::VgmWriteTimes(At("a.vgm")),
                                         av_sync::RowsWithEvents(At("breath.MTP")),
                                         static_cast<long>(pictures.size()));
    for (const auto& [from, to] : {std::pair{0.2, 3.2}, std::pair{end - 3.2, end - 0.2}}) {
      const double lag = av_sync::SoundLag(sound, wav, kChipRate, from, to);
      const std::vector<double> errors = av_sync::SyncErrors(rows, pictures, lag, from, to);
      ASSERT_GE(errors.size(), 10u) << from;
      // The sound is where the WAV has it, to within a millisecond or two ...
      EXPECT_LT(std::abs(lag), 0.002) << from;
      // ... and each row's first sound starts with the picture after it.
      EXPECT_LT(av_sync::Largest(errors), 0.002) << from;
    }
  }
}

// The five voices, each alone, sum to the mix.
TEST_F(FullRender, VoicesSumToTheMix) {
  const std::vector<float> mix = av_sync::WavLeft(At("a.wav"));
  std::vector<std::vector<float>> voices;
  for (int voice = 0; voice < 5; ++voice) {
    voices.push_back(av_sync::WavLeft(At("voices/voice" + std::to_string(voice) + ".wav")));
    ASSERT_EQ(voices.back().size(), mix.size()) << "voice " << voice << " is as long as the mix";
    double energy = 0;
    for (float s : voices.back()) energy += s * s;
    EXPECT_GT(energy / mix.size(), 100.0) << "voice " << voice << " is heard";
  }
  float largest = 0;
  for (std::size_t i = 0; i < mix.size(); ++i) {
    float sum = 0;
    for (const auto& v : voices) sum += v[i];
    largest = std::max(largest, std::abs(sum - mix[i]));
  }
  // Each of the five rounds its own samples.
  EXPECT_LE(largest, 3.0f);
}

// With a frame rate, each frame stands on the grid from the first slot at or after
// it appeared until the next frame appears (the last one through the release), at
// any whole-multiple size.
TEST_F(VideoRender, FrameRateGridHoldsEachFrameForItsRealDuration) {
  fs::path folder = SongFolder("grid");
  ProgramResult result = Run(
      {"--frames", "30", "--output", "grid.mkv", "--video-fps", "25", "--video-size", "960x600"},
      folder);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  result = Run({"--frames", "30", "--output", "free.mkv", "--video-size", "960x600"}, folder);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  if (HaveFfprobe()) {
    auto probe = Probe((folder / "grid.mkv").string());
    EXPECT_EQ(probe["streams.stream.0.width"], "960");
    EXPECT_EQ(probe["streams.stream.0.height"], "600");
    EXPECT_EQ(probe["streams.stream.0.sample_aspect_ratio"], "5:6");
    EXPECT_EQ(probe["streams.stream.0.display_aspect_ratio"], "4:3");
    EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "25/1");
  }
  std::vector<DecodedPicture> grid, free;
  std::string error;
  ASSERT_TRUE(ReadPictures((folder / "grid.mkv").string(), true, grid, error)) << error;
  ASSERT_TRUE(ReadPictures((folder / "free.mkv").string(), true, free, error)) << error;
  ASSERT_EQ(free.size(), 30u);
  // The last frame stays on while the music's release rings out after it (250 ms).
  const double end = free.back().time + 0.2 + 0.25;
  ASSERT_GT(grid.size(), 60u);
  for (std::size_t slot = 0; slot < grid.size(); ++slot) {
    EXPECT_NEAR(grid[slot].time, slot / 25.0, 0.0006) << slot;
    // The frame shown at this slot's time. Matroska keeps milliseconds, so a frame
    // that began within one of the slot may count either way.
    const double at = grid[slot].time;
    std::size_t frame = 0;
    while (frame + 1 < free.size() && free[frame + 1].time <= at) ++frame;
    bool shown = grid[slot].rgb == free[frame].rgb;
    if (frame + 1 < free.size() && free[frame + 1].time - at < 0.001) {
      shown = shown || grid[slot].rgb == free[frame + 1].rgb;
    }
    if (frame > 0 && at - free[frame].time < 0.001) {
      shown = shown || grid[slot].rgb == free[frame - 1].rgb;
    }
    EXPECT_TRUE(shown) << "slot " << slot << " at " << at << " shows frame " << frame + 1;
  }
  EXPECT_LT(grid.back().time, end);
}

// The scope layout of a render: its pictures are the plain video's pixel for pixel,
// and under them the voices sound in their boxes: the bass (voice 0), which plays
// from the first row on and never rests, in every picture to the last.
TEST_F(VideoRender, ScopeLayoutKeepsThePictureAndShowsTheVoices) {
  fs::path folder = SongFolder("scope");
  const std::vector<std::string> common = {"--frames", "24", "--video-size", "640x400"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--output", "plain.mkv"});
  ProgramResult result = Run(args, folder);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  args = common;
  args.insert(args.end(), {"--output", "scope.mkv", "--video-layout", "scope"});
  result = Run(args, folder);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");

  std::vector<DecodedPicture> plain, scope;
  std::string error;
  ASSERT_TRUE(ReadPictures((folder / "plain.mkv").string(), true, plain, error)) << error;
  ASSERT_TRUE(ReadPictures((folder / "scope.mkv").string(), true, scope, error)) << error;
  ASSERT_EQ(scope.size(), plain.size());
  constexpr int kWidth = 640, kHeight = 400, kFrameWidth = 768, kFrameHeight = 480, kLeft = 64;
  constexpr int kScale = 2;  // the picture's pixel blocks, both ways
  int sounding = 0;          // pictures in which the bass's trace is more than a line
  for (std::size_t n = 0; n < scope.size(); ++n) {
    SCOPED_TRACE("picture " + std::to_string(n + 1));
    ASSERT_EQ(scope[n].width, kFrameWidth);
    ASSERT_EQ(scope[n].height, kFrameHeight);
    EXPECT_NEAR(scope[n].time, plain[n].time, 0.0006);
    long different = 0;
    for (int y = 0; y < kHeight; ++y) {
      different +=
          std::memcmp(&plain[n].rgb[static_cast<std::size_t>(y) * kWidth * 3],
                      &scope[n].rgb[(static_cast<std::size_t>(y) * kFrameWidth + kLeft) * 3],
                      kWidth * 3) != 0;
    }
    EXPECT_EQ(different, 0) << "rows of the picture unlike the plain video's";
    // Rows of the bass's box, under its name, with anything on them.
    std::set<int> rows;
    for (int y = kHeight + 11 * kScale; y < kFrameHeight; ++y) {
      for (int x = 0; x < kFrameWidth / 5; ++x) {
        const std::uint8_t* pixel =
            &scope[n].rgb[(static_cast<std::size_t>(y) * kFrameWidth + x) * 3];
        if (pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0) {
          rows.insert(y);
          break;
        }
      }
    }
    ASSERT_FALSE(rows.empty()) << "no trace";
    sounding += *rows.rbegin() - *rows.begin() > 4 * kScale;
  }
  EXPECT_EQ(sounding, static_cast<int>(scope.size())) << "the bass never rests, to the last";
}

// On a grid of frames the scope's traces move on with the grid, each slot's drawn
// from its own time, whole to their ends even in a picture's last slot.
TEST_F(VideoRender, ScopeTracesMoveOnWithTheFrameGrid) {
  fs::path folder = SongFolder("scopegrid");
  const ProgramResult result = Run({"--frames", "24", "--video-size", "640x400", "--output",
                                    "grid.mkv", "--video-layout", "scope", "--video-fps", "50"},
                                   folder);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<DecodedPicture> slots;
  std::string error;
  ASSERT_TRUE(ReadPictures((folder / "grid.mkv").string(), true, slots, error)) << error;
  ASSERT_GT(slots.size(), 100u);
  constexpr int kFrameWidth = 768, kFrameHeight = 480, kBandTop = 400, kScale = 2;
  const auto row = [&](const DecodedPicture& slot, int y) {
    return &slot.rgb[static_cast<std::size_t>(y) * kFrameWidth * 3];
  };
  int moved = 0, held = 0;
  double lastPicture = 0;  // where the demo's last frame came: after it the voices are let go
  for (std::size_t n = 0; n + 1 < slots.size(); ++n) {
    const bool samePicture =
        std::memcmp(row(slots[n], 0), row(slots[n + 1], 0), kBandTop * kFrameWidth * 3) == 0;
    if (!samePicture) lastPicture = slots[n + 1].time;
    const bool sameBand = std::memcmp(row(slots[n], kBandTop), row(slots[n + 1], kBandTop),
                                      (kFrameHeight - kBandTop) * kFrameWidth * 3) == 0;
    held += samePicture;
    moved += samePicture && !sameBand;
  }
  EXPECT_GT(held, 50) << "the grid holds each picture for several slots";
  EXPECT_GT(moved, held / 2) << "the traces stand while their picture is held";
  // The last fifth of the bass's trace, in every slot while the demo plays: never
  // flat for want of sound.
  const int left = 4 * kScale + (kFrameWidth / 5 - 8 * kScale) * 4 / 5;
  const int right = kFrameWidth / 5 - 4 * kScale;
  int flat = 0;
  for (const DecodedPicture& slot : slots) {
    if (slot.time >= lastPicture) break;
    std::set<int> rows;
    for (int y = kBandTop + 11 * kScale; y < kFrameHeight; ++y) {
      for (int x = left; x < right; ++x) {
        const std::uint8_t* pixel = row(slot, y) + 3 * x;
        if (pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0) {
          rows.insert(y);
          break;
        }
      }
    }
    flat += rows.empty() || *rows.rbegin() - *rows.begin() <= kScale;
  }
  EXPECT_EQ(flat, 0) << "slots whose bass trace ends flat";
}

// Killed outright in the middle of a render, the videos still play up to a few
// seconds before the end: an MP4 in fragments of a second, a Matroska file in
// clusters of a second.
TEST_F(VideoRender, VideosPlayAfterTheRunIsKilled) {
  fs::path folder = SongFolder("killed");
  ProgramRun run = StartProgram(
      {"--frames", "100000", "--output", "k.mp4", "--output", "k.mkv", "--output", "k.wav"},
      Headless(folder), root_.path().string());
  const fs::path wav = folder / "k.wav";
  // Two minutes at most: a machine busy with other suites renders slowly.
  for (int wait = 0; wait < 2400; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (fs::exists(wav) && fs::file_size(wav) > 44 + 25 * 4 * kChipRate) break;
  }
  kill(run.pid, SIGKILL);
  ProgramResult result = FinishProgram(run);
  ASSERT_EQ(result.signal, SIGKILL);
  const double rendered = WavSeconds(wav);
  ASSERT_GT(rendered, 20.0);
  for (const char* file : {"k.mp4", "k.mkv"}) {
    SCOPED_TRACE(file);
    std::vector<DecodedPicture> pictures;
    DecodedSound sound;
    std::string error;
    ASSERT_TRUE(ReadPictures((folder / file).string(), false, pictures, error, true)) << error;
    ASSERT_TRUE(ReadSound((folder / file).string(), sound, error, true)) << error;
    ASSERT_FALSE(pictures.empty());
    // What the encoders still held: a second of frames waiting, about three in
    // the encoder's own lookahead and threads, the fragment being filled.
    EXPECT_GT(pictures.back().time, rendered - 8) << "of " << rendered << " s";
    EXPECT_GT(sound.start + sound.samples.size() / 48000.0, rendered - 8);
  }
}

// On a terminal: one line rewritten in place, then the summary; --quiet: nothing.
TEST_F(VideoRender, ProgressLineOnATerminalOnly) {
  fs::path folder = SongFolder("progress");
  const auto onTerminal = [&](std::vector<std::string> args) {
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::vector<char*> argv = {const_cast<char*>(GALVORINE_BINARY)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(GALVORINE_BINARY, argv.data());
      _exit(127);
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    return text;
  };
  // Long enough to be timed: about 0.3 s.
  const std::string shown =
      onTerminal({"--frames", "250", "--output", "a.wav", "--output", "frames/%05d.png"});
  EXPECT_NE(shown.find("\rgalvorine: frame "), std::string::npos) << shown;
  EXPECT_NE(shown.find("frame 250 of 250, demo 0:2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("x real time"), std::string::npos) << shown;
  EXPECT_NE(shown.find("left"), std::string::npos) << shown;
  EXPECT_NE(shown.find("galvorine: wrote a.wav ("), std::string::npos) << shown;
  EXPECT_NE(shown.find("frames/00001.png to frames/00250.png (250 files, "), std::string::npos)
      << shown;
  const std::size_t summary = shown.find("galvorine: wrote");
  EXPECT_EQ(shown.find('\n'), shown.find("\r\n", summary) + 1) << "one line in all: " << shown;

  EXPECT_EQ(onTerminal({"--quiet", "--frames", "30", "--output", "a.wav"}), "");
  ProgramResult logged = Run({"--frames", "30", "--output", "a.wav"}, folder);
  EXPECT_EQ(logged.err, "");
}

}  // namespace

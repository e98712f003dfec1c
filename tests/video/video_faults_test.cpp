// Every FFmpeg call the video encoder makes that can fail, made to fail in turn
// (GALVORINE_FAULT, platform/recorders/library_faults_internal.h): the render ends
// with one line that names the file and says why, and the exit code of its moment:
// 2 for an output that cannot be started, 1 for one that fails once the render runs.
// A failure taken for success shows as a crash, a second line or exit 0; an options
// dictionary left unfreed as LeakSanitizer's report in the sanitizer build.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/run_program.h"
#include "tests/support/temp_folder.h"
#include "tests/video/media_reader.h"

namespace {

namespace fs = std::filesystem;

enum class Left {
  kNothing,     // no file: nothing was written, or what was is removed
  kSomething,   // what was written before the failure, or nothing when that was no picture
  kFragmented,  // the whole fragmented MP4, which plays, and nothing beside it
};

struct Fault {
  const char* seam;
  int exitCode;
  const char* reason;  // after "cannot write out/v.mp4: "
  Left left;
};

constexpr const char* kNoMemory = "Cannot allocate memory";

const Fault kFaults[] = {
    // Starting the file: refused before the first frame.
    {"file:avformat_alloc_output_context2", 2,
     "this FFmpeg cannot write mp4 files: Cannot allocate memory", Left::kNothing},
    {"picture:avcodec_find_encoder_by_name", 2, "this FFmpeg has no libx264 encoder",
     Left::kNothing},
    {"picture:avcodec_alloc_context3", 2, "out of memory", Left::kNothing},
    {"picture:avcodec_open2", 2, "cannot start the libx264 encoder: Cannot allocate memory",
     Left::kNothing},
    {"picture:av_frame_alloc", 2, "out of memory", Left::kNothing},
    {"picture:av_frame_get_buffer", 2, "out of memory", Left::kNothing},
    {"sound:avcodec_find_encoder_by_name", 2, "this FFmpeg has no aac encoder", Left::kNothing},
    {"sound:avcodec_alloc_context3", 2, "out of memory", Left::kNothing},
    {"sound:avcodec_open2", 2, "cannot start the aac encoder: Cannot allocate memory",
     Left::kNothing},
    {"sound:av_packet_alloc", 2, "out of memory", Left::kNothing},
    {"sound:swr_alloc_set_opts2", 2, "cannot resample the sound: Cannot allocate memory",
     Left::kNothing},
    {"sound:swr_init", 2, "cannot resample the sound: Cannot allocate memory", Left::kNothing},
    {"sound:av_audio_fifo_alloc", 2, "out of memory", Left::kNothing},
    {"file:avio_open", 2, kNoMemory, Left::kNothing},
    {"file:avformat_write_header", 2, kNoMemory, Left::kNothing},
    // Encoding and writing: the render stops.
    {"picture:av_frame_make_writable", 1, "out of memory", Left::kSomething},
    {"picture:avcodec_send_frame", 1, "the picture encoder failed: Cannot allocate memory",
     Left::kSomething},
    {"picture:avcodec_receive_packet", 1, "the picture encoder failed: Cannot allocate memory",
     Left::kSomething},
    {"sound:swr_convert", 1, "cannot resample the sound: Cannot allocate memory", Left::kSomething},
    {"sound:av_frame_make_writable", 1, "out of memory", Left::kSomething},
    {"sound:avcodec_send_frame", 1, "the sound encoder failed: Cannot allocate memory",
     Left::kSomething},
    {"sound:avcodec_receive_packet", 1, "the sound encoder failed: Cannot allocate memory",
     Left::kSomething},
    {"file:av_interleaved_write_frame", 1, kNoMemory, Left::kSomething},
    {"file:av_write_trailer", 1, kNoMemory, Left::kSomething},
    {"file:avio_closep", 1, kNoMemory, Left::kSomething},
    // Rewriting the complete MP4 with its index first: the fragmented file stays.
    {"rewrite:mkstemp", 1, "cannot make a temporary file beside it", Left::kFragmented},
    {"rewrite:avformat_open_input", 1, "cannot read it back: Cannot allocate memory",
     Left::kFragmented},
    {"rewrite:avformat_alloc_output_context2", 1, "out of memory", Left::kFragmented},
    {"rewrite:avio_open", 1, kNoMemory, Left::kFragmented},
    {"rewrite:avformat_write_header", 1, kNoMemory, Left::kFragmented},
    {"rewrite:av_interleaved_write_frame", 1, kNoMemory, Left::kFragmented},
    {"rewrite:rename", 1, "cannot put the finished file in its place", Left::kFragmented},
};

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.seam;
}

class LibraryFailure : public testing::TestWithParam<Fault> {};

TEST_P(LibraryFailure, EndsTheRenderWithOneLine) {
#ifndef GALVORINE_FAULTS
  GTEST_SKIP() << "a release build cannot make library calls fail";
#endif
  const Fault& fault = GetParam();
  TempFolder root;
  const fs::path folder = root.path() / "render";
  const fs::path songs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
  fs::create_directories(folder / "out");
  fs::copy_file(songs / "breath.MTP", folder / "breath.MTP");
  fs::copy_file(songs / "breath.MTI", folder / "breath.MTI");
  const ProgramResult result =
      RunProgram({"--frames", "3", "--video-size", "640x400", "--output", "out/v.mp4"},
                 {folder.string(),
                  {"SDL_AUDIODRIVER=dummy", std::string("GALVORINE_FAULT=") + fault.seam},
                  {"DISPLAY", "WAYLAND_DISPLAY"}},
                 root.path().string());
  ASSERT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exitCode, fault.exitCode) << result.err;
  EXPECT_EQ(result.err, std::string("galvorine: cannot write out/v.mp4: ") + fault.reason + "\n");
  const fs::path video = folder / "out" / "v.mp4";
  switch (fault.left) {
    case Left::kNothing:
      EXPECT_TRUE(fs::is_empty(folder / "out"));
      break;
    case Left::kSomething:
      break;
    case Left::kFragmented: {
      EXPECT_EQ(std::distance(fs::directory_iterator(folder / "out"), fs::directory_iterator()), 1)
          << "no temporary file is left beside it";
      std::vector<DecodedPicture> pictures;
      std::string error;
      ASSERT_TRUE(ReadPictures(video.string(), false, pictures, error)) << error;
      EXPECT_EQ(pictures.size(), 3u);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AtEachSeam, LibraryFailure, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) {
                           std::string name = info.param.seam;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace

// The offline render on a disk that fills up: the WAVs that start together (the mix
// and the five voices) fail the render with one line and all end at the same
// sample, each holding what a render to a roomy disk holds up to there.
//
// The disk is a small tmpfs, mounted in a mount namespace of the program's own, so
// nothing outside the test sees it; where namespaces are not allowed the test is
// skipped.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/run_program.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSongs = fs::path(GALVORINE_SOURCE_DIR) / "songs";
constexpr int kNoNamespace = 77;  // the child's exit code when it cannot mount
const std::vector<std::string> kFiles = {"mix.wav",    "voice0.wav", "voice1.wav",
                                         "voice2.wav", "voice3.wav", "voice4.wav"};

bool WriteText(const char* path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  return static_cast<bool>(file.flush());
}

// A mount namespace of this process's own (and a user namespace, without root).
bool OwnMountNamespace() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) return unshare(CLONE_NEWNS) == 0;
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteText("/proc/self/setgroups", "deny") &&
         WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

struct Render {
  int exitCode = -1;
  std::string err;
};

[[noreturn]] void RunProgramHere(const fs::path& folder, const std::string& errPath,
                                 const std::vector<std::string>& args) {
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int none = open("/dev/null", O_RDWR);
  if (chdir(folder.c_str()) != 0 || err < 0 || none < 0) _exit(126);
  dup2(none, 0);
  dup2(none, 1);
  dup2(err, 2);
  std::vector<char*> argv;
  std::string program = GALVORINE_BINARY;
  argv.push_back(program.data());
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Runs the program in `folder` with its outputs in folder/out: the ordinary disk
// (bytes 0), or a tmpfs of `bytes`, whose files are copied to folder/kept before
// the namespace that sees it ends.
Render RenderTo(const fs::path& folder, long bytes, const std::vector<std::string>& args) {
  const fs::path out = folder / "out";
  fs::create_directories(out);
  const std::string errPath = (folder / "err.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (bytes == 0) RunProgramHere(folder, errPath, args);
    const std::string size = "size=" + std::to_string(bytes);
    if (!OwnMountNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("galvorine-test", out.c_str(), "tmpfs", 0, size.c_str()) != 0) {
      _exit(kNoNamespace);
    }
    const pid_t program = fork();
    if (program == 0) RunProgramHere(folder, errPath, args);
    int status = 0;
    if (waitpid(program, &status, 0) != program || !WIFEXITED(status)) _exit(125);
    std::error_code error;
    fs::copy(out, folder / "kept", fs::copy_options::recursive, error);
    _exit(error ? 124 : WEXITSTATUS(status));
  }
  int status = 0;
  Render render;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) render.exitCode = WEXITSTATUS(status);
  render.err = ReadWholeFile(errPath);
  return render;
}

std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
         static_cast<unsigned char>(b[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

TEST(FullDisk, TheMixAndTheVoicesFailWithOneLineAndEndTogether) {
  TempFolder root;
  const fs::path folder = root.path() / "render";
  fs::create_directories(folder);
  fs::copy_file(kSongs / "breath.MTP", folder / "breath.MTP");
  fs::copy_file(kSongs / "breath.MTI", folder / "breath.MTI");
  const std::vector<std::string> args = {"--output",        "out/mix.wav", "--output",
                                         "out/voice%d.wav", "--frames",    "300"};

  // What the files hold on a disk with room.
  ASSERT_EQ(RenderTo(folder, 0, args).exitCode, 0);
  std::vector<std::string> whole(kFiles.size());
  for (std::size_t i = 0; i < kFiles.size(); ++i)
    whole[i] = ReadWholeFile(folder / "out" / kFiles[i]);

  // Disks that fill up at different moments of the render, and of its updates.
  for (const long kib : {200, 1024, 1500, 4096}) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    fs::remove_all(folder / "kept");
    const Render render = RenderTo(folder, kib * 1024, args);
    if (render.exitCode == kNoNamespace) GTEST_SKIP() << "no mount namespace for a small disk";
    EXPECT_EQ(render.exitCode, 1);
    EXPECT_EQ(std::count(render.err.begin(), render.err.end(), '\n'), 1) << render.err;
    EXPECT_TRUE(render.err.starts_with("galvorine: cannot write out/") &&
                render.err.ends_with(".wav: No space left on device\n"))
        << render.err;
    const std::string mix = ReadWholeFile(folder / "kept" / "mix.wav");
    ASSERT_GE(mix.size(), 44u);
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
      const std::string wav = ReadWholeFile(folder / "kept" / kFiles[i]);
      ASSERT_EQ(wav.size(), mix.size()) << kFiles[i] << " ends at the mix's sample";
      EXPECT_EQ(Le32(wav, 4), wav.size() - 8) << kFiles[i];
      EXPECT_EQ(Le32(wav, 40), wav.size() - 44) << kFiles[i];
      EXPECT_TRUE(wav.compare(44, std::string::npos, whole[i], 44, wav.size() - 44) == 0)
          << kFiles[i] << " holds the render's sound up to where it ends";
    }
  }
}

}  // namespace

// The tools' files: input bounded whatever the file is, and output that replaces a
// regular file whole, writes into a device or pipe as it stands, and leaves a set of
// files as it was when one of them cannot be written.
#include "toolcommon/tool_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every name in the folder with what it holds ("-> target" for a link), so that a
// failed write is seen to change nothing and to leave no temporary file.
std::map<std::string, std::string> Listing(const fs::path& folder) {
  std::map<std::string, std::string> listing;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      listing[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      listing[name] = Contents(entry.path());
    } else {
      listing[name] = "(not a file)";
    }
  }
  return listing;
}

std::string WriteError(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<Bytes> bytes;
  bytes.reserve(files.size());
  for (const auto& file : files) bytes.push_back(BytesOf(file.second));
  std::vector<ToolOutput> outputs;
  outputs.reserve(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) outputs.push_back({files[k].first, bytes[k]});
  try {
    WriteToolOutputs(outputs);
  } catch (const ToolFileError& error) {
    return error.what();
  }
  return "";
}

TEST(ToolOutputs, ARegularFileIsReplacedWholeAndKeepsItsPermissions) {
  TempFolder folder;
  Put(folder.path() / "song.MTP", "old");
  chmod((folder / "song.MTP").c_str(), 0640);
  EXPECT_EQ(WriteError({{folder / "song.MTP", "new"}, {folder / "song.MTI", "fresh"}}), "");
  EXPECT_EQ(Listing(folder.path()),
            (std::map<std::string, std::string>{{"song.MTP", "new"}, {"song.MTI", "fresh"}}));
  struct stat status;
  ASSERT_EQ(stat((folder / "song.MTP").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat((folder / "song.MTI").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);
}

TEST(ToolOutputs, ALinkIsFollowedAndADeviceOrPipeWrittenAsItStands) {
  TempFolder folder;
  Put(folder.path() / "real.song", "old");
  fs::create_symlink("real.song", folder.path() / "link.song");
  EXPECT_EQ(WriteError({{folder / "link.song", "through the link"}}), "");
  EXPECT_TRUE(fs::is_symlink(folder.path() / "link.song"));
  EXPECT_EQ(Contents(folder.path() / "real.song"), "through the link");

  // Run as root, a rename over /dev/null would replace the device with a file.
  EXPECT_EQ(WriteError({{"/dev/null", "gone"}}), "");
  struct stat status;
  ASSERT_EQ(stat("/dev/null", &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));

  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return Contents(folder.path() / "pipe"); });
  EXPECT_EQ(WriteError({{folder / "pipe", "into the pipe"}}), "");
  EXPECT_EQ(reader.get(), "into the pipe");
  EXPECT_TRUE(fs::is_fifo(folder.path() / "pipe"));
}

// A set is written whole or not at all: the first file of the pair stays as it was
// when the second cannot be written, and no temporary file is left.
TEST(ToolOutputs, WhatCannotBeWrittenIsRefusedAndChangesNothing) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string second;  // the second output, beside a.MTP unless absolute
    std::string error;
  } cases[] = {
      {"a folder", [](const fs::path& f) { fs::create_directory(f / "b.MTI"); }, "b.MTI",
       "b.MTI: Is a directory"},
      {"a link to nothing", [](const fs::path& f) { fs::create_symlink("none", f / "b.MTI"); },
       "b.MTI", "b.MTI: a symbolic link to a file that does not exist"},
      {"a folder that does not exist", [](const fs::path&) {}, "nowhere/b.MTI",
       "nowhere/b.MTI: No such file or directory"},
      {"a full device", [](const fs::path&) {}, "/dev/full",
       "cannot write /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Put(folder.path() / "a.MTP", "old");
    c.prepare(folder.path());
    const auto before = Listing(folder.path());
    const std::string second = c.second[0] == '/' ? c.second : folder / c.second;
    const std::string error = WriteError({{folder / "a.MTP", "new"}, {second, "new"}});
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
    EXPECT_EQ(Listing(folder.path()), before);
  }
}

// A file read is never written over, by whatever name the output reaches it, and a
// set with such an output writes none of its files. A copy with the same bytes is
// another file and is written.
TEST(ToolOutputs, NoInputOfTheRunIsWrittenOver) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> prepare;  // after in.txt has been read
    std::string output;
  } cases[] = {
      {"the same name", [](const fs::path&) {}, "in.txt"},
      {"a second name of it",
       [](const fs::path& f) { fs::create_hard_link(f / "in.txt", f / "hard"); }, "hard"},
      {"a link to it", [](const fs::path& f) { fs::create_symlink("in.txt", f / "link"); }, "link"},
      {"a path through a linked folder",
       [](const fs::path& f) { fs::create_symlink(".", f / "here"); }, "here/in.txt"},
      // An editor's save: a new file renamed over the name read.
      {"its name, now another file's",
       [](const fs::path& f) {
         Put(f / "saved", "saved");
         fs::rename(f / "saved", f / "in.txt");
       },
       "in.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    Put(folder.path() / "in.txt", "read");
    ASSERT_EQ(ReadToolInput(folder / "in.txt"), BytesOf("read"));
    c.prepare(folder.path());
    const auto before = Listing(folder.path());
    EXPECT_EQ(WriteError({{folder / "new.txt", "new"}, {folder / c.output, "new"}}),
              "cannot write " + (folder / c.output) + ": it is the input " + (folder / "in.txt"));
    EXPECT_EQ(Listing(folder.path()), before);
    try {
      RefuseToolInputAsOutput(folder / c.output);
      ADD_FAILURE() << "an output written by other means is not checked";
    } catch (const ToolOutputIsInput&) {
    }
  }
  TempFolder folder;
  Put(folder.path() / "in.txt", "same");
  Put(folder.path() / "copy.txt", "same");
  ReadToolInput(folder / "in.txt");
  EXPECT_EQ(WriteError({{folder / "copy.txt", "new"}}), "");
  // A file the demo's loader reads, remembered without being read here.
  RememberToolInput(folder / "song.MTP");
  Put(folder.path() / "song.MTP", "pattern");
  EXPECT_EQ(WriteError({{folder / "song.MTP", "new"}}),
            "cannot write " + (folder / "song.MTP") + ": it is the input " + (folder / "song.MTP"));
}

// Reading what must be a regular file never waits: a FIFO without a writer is
// refused at once, like a device or a folder.
TEST(ToolInput, ARegularFileIsTakenAndNothingElseWaitedFor) {
  TempFolder folder;
  Put(folder.path() / "text", "abc");
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string result;
  } cases[] = {
      {folder / "text", "abc"},
      {folder / "pipe", folder / "pipe: a FIFO, not a regular file"},
      {"/dev/zero", "/dev/zero: a character device, not a regular file"},
      {folder.path().string(), folder.path().string() + ": a folder, not a regular file"},
      {folder / "none", folder / "none: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto reading = std::async(std::launch::async, [&] {
      try {
        const Bytes bytes = ReadRegularToolInput(c.path);
        return std::string(bytes.begin(), bytes.end());
      } catch (const ToolFileError& error) {
        return std::string(error.what());
      }
    });
    if (reading.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting to open it";
      // A writer that comes and goes lets the open, and the test, end.
      close(open(c.path.c_str(), O_WRONLY | O_NONBLOCK));
    }
    EXPECT_EQ(reading.get(), c.result);
  }
}

TEST(ToolInput, IsBoundedAndNamedWhateverTheFileIs) {
  // The pipe's writer may still be writing when the reader has seen enough.
  signal(SIGPIPE, SIG_IGN);
  TempFolder folder;
  Put(folder.path() / "four", "abcd");
  Put(folder.path() / "five", "abcde");
  Put(folder.path() / "empty", "");
  // A sparse file: refused by its size, never read into memory.
  fs::resize_file((Put(folder.path() / "huge", ""), folder.path() / "huge"),
                  std::uintmax_t{1} << 40);
  ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
  auto writer = std::async(std::launch::async, [&] {
    std::ofstream(folder.path() / "pipe", std::ios::binary) << "abcdef";
  });
  const struct {
    std::string path;
    std::size_t limit;
    std::string result;  // the bytes, or the error
  } cases[] = {
      {folder / "four", 4, "abcd"},
      {folder / "five", 4, folder / "five: larger than 4 bytes, more than any song or model holds"},
      {folder / "pipe", 4, folder / "pipe: larger than 4 bytes, more than any song or model holds"},
      {"/dev/zero", kToolInputLimit,
       "/dev/zero: larger than 1 MiB, more than any song or model holds"},
      {folder / "huge", kToolInputLimit,
       folder / "huge: larger than 1 MiB, more than any song or model holds"},
      {folder / "empty", 4, folder / "empty: the file is empty"},
      {"/dev/null", 4, "/dev/null: the file is empty"},
      {folder.path().string(), 4, folder.path().string() + ": Is a directory"},
      {folder / "none", 4, folder / "none: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string result;
    try {
      const Bytes bytes = ReadToolInput(c.path, c.limit);
      result.assign(bytes.begin(), bytes.end());
    } catch (const ToolFileError& error) {
      result = error.what();
    }
    EXPECT_EQ(result, c.result);
  }
  writer.get();
}

}  // namespace

// Where the live window's screenshots and recordings go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hosts/options.h"
#include "platform/hosts/live/live_capture_internal.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each case in an environment of its own, put back afterwards.
class CaptureFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    setenv("HOME", (root_ / "home").c_str(), 1);
    fs::create_directories(root_.path() / "home");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    Options() = PlatformOptions();
  }
  void UserDirs(const fs::path& config, const std::string& line) {
    fs::create_directories(config);
    std::ofstream(config / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                             << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                             << line << "\n";
  }

  TempFolder root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(CaptureFolderTest, ChosenFolderThenPicturesThenHome) {
  const std::string home = root_ / "home";
  std::string error;
  // Nothing said: Pictures in the home folder, made as it is needed.
  EXPECT_EQ(CaptureFolder(error), home + "/Pictures/GALVORINE") << error;
  EXPECT_TRUE(fs::is_directory(home + "/Pictures/GALVORINE"));

  // The user-dirs file, in ~/.config or in $XDG_CONFIG_HOME.
  UserDirs(home + "/.config", "XDG_PICTURES_DIR=\"$HOME/Bilder\"");
  EXPECT_EQ(CaptureFolder(error), home + "/Bilder/GALVORINE") << error;
  UserDirs(root_ / "config", "XDG_PICTURES_DIR=\"" + (root_ / "shots") + "\"");
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  EXPECT_EQ(CaptureFolder(error), (root_ / "shots") + "/GALVORINE") << error;

  // The environment before the file.
  setenv("XDG_PICTURES_DIR", (root_ / "env").c_str(), 1);
  EXPECT_EQ(CaptureFolder(error), (root_ / "env") + "/GALVORINE") << error;

  // --capture-dir before all, as given.
  Options().captureDir = root_ / "mine/";
  EXPECT_EQ(CaptureFolder(error), root_ / "mine") << error;
  EXPECT_TRUE(fs::is_directory(root_.path() / "mine"));

  // A file where the folder must be: said, not overwritten.
  std::ofstream(root_ / "plain") << "x";
  Options().captureDir = root_ / "plain/sub";
  EXPECT_EQ(CaptureFolder(error), "");
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
}

}  // namespace

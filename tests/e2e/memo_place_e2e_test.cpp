// The program run by a user who may not write its folder: the memo lives in that user's data folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
using testkit::ReadBytes;
namespace fs = std::filesystem;

// The designed layout at 96 dpi, which Xvfb gives: the memo band and the Close button's centre.
constexpr int kMemoTop = 168, kMemoHeight = 180, kWidth = 604;
constexpr int kCloseX = 488 + 75 / 2, kButtonY = 348 + 6 + 25 / 2;

// The program in a folder only root may write: a copy of the build's, or the one an unpacked
// package holds when NORUTEKA_INSTALLED_PROGRAM names it (scripts/package.sh). It runs as
// "nobody", whose home is a fresh folder.
class MemoPlaceE2E : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "not run: needs root to run the program as another user";
    LetOthersIn(dir_.Path());
    const char* installed = std::getenv("NORUTEKA_INSTALLED_PROGRAM");
    if (installed != nullptr && *installed != '\0') {
      program_ = installed;
    } else {
      fs::create_directory(dir_.Path() / "bin");
      program_ = dir_.Path() / "bin" / "noruteka";
      fs::copy_file(NORUTEKA_PROGRAM, program_);
    }
    for (const char* folder : {"home", "home/runtime"}) {
      fs::create_directory(dir_.Path() / folder);
      ASSERT_EQ(::chown((dir_.Path() / folder).c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(Home() / "runtime", fs::perms::owner_all);
  }

  // One run: the memo takes text at its start, then the Close button ends the program.
  void TypeAndClose(const std::string& text, const std::string& xdgDataHome = "") {
    ChildProcess program(
        program_.string(), "/",
        {"DISPLAY=" + xvfb_.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb", "HOME=" + Home().string(),
         "XDG_DATA_HOME=" + xdgDataHome, "XDG_RUNTIME_DIR=" + (Home() / "runtime").string()},
        kNobody);
    const unsigned long window = driver_.WaitForWindowOf(program.Pid(), 10s);
    ASSERT_NE(window, 0u) << "no window";
    ASSERT_TRUE(driver_.WaitForFocus(window, 5s));
    const std::string before = driver_.Pixels(window, 0, kMemoTop, kWidth, kMemoHeight);
    driver_.PressKey("Tab");
    driver_.PressKey("Tab");  // "削除", "Close", then the memo, caret at the start
    driver_.Type(text);
    driver_.PressKey("Tab");  // away from the memo, so its caret stops blinking
    ASSERT_TRUE(driver_.WaitForSettledChange(window, 0, kMemoTop, kWidth, kMemoHeight, before, 5s));
    driver_.Click(window, kCloseX, kButtonY);
    EXPECT_EQ(program.WaitForExit(10s), 0);
  }
  fs::path Home() const { return dir_.Path() / "home"; }

  testkit::XvfbServer xvfb_;
  X11Driver driver_{xvfb_.Display()};
  testkit::TempDir dir_;
  fs::path program_;
};

TEST_F(MemoPlaceE2E, ANoteSurvivesACloseAndARestartInTheUsersDataFolder) {
  const fs::path folder = Home() / ".local/share/noruteka";
  ASSERT_NO_FATAL_FAILURE(TypeAndClose("Note 1\n"));
  // C.UTF-8: the ANSI code page is UTF-8, written with its mark; "Memo1" is the empty start's text.
  EXPECT_EQ(ReadBytes(folder / "test.txt"), "\xEF\xBB\xBFNote 1\r\nMemo1\r\n");
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobody);
  EXPECT_FALSE(fs::exists(program_.parent_path() / "test.txt"));

  // The second run reads the note back: the new text goes before it.
  ASSERT_NO_FATAL_FAILURE(TypeAndClose("x"));
  EXPECT_EQ(ReadBytes(folder / "test.txt"), "\xEF\xBB\xBFxNote 1\r\nMemo1\r\n");
}

TEST_F(MemoPlaceE2E, AnAbsoluteXdgDataHomeHoldsTheMemo) {
  ASSERT_NO_FATAL_FAILURE(TypeAndClose("y", (Home() / "data").string()));
  EXPECT_EQ(ReadBytes(Home() / "data/noruteka/test.txt"), "\xEF\xBB\xBFyMemo1\r\n");
  EXPECT_FALSE(fs::exists(Home() / ".local"));
}

}  // namespace
}  // namespace noruteka::e2e

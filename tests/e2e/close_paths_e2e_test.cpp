// The real program under Xvfb: closed by its Close button, by WM_DELETE_WINDOW and by SIGTERM.
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
using testkit::ReadBytes;
using testkit::WriteBytes;

// The designed layout at 96 dpi, which Xvfb gives: the memo band and the two buttons' centres.
constexpr int kMemoTop = 168, kMemoHeight = 180, kWidth = 604;
constexpr int kCloseX = 488 + 75 / 2, kButtonY = 348 + 6 + 25 / 2;

class CloseE2E : public ::testing::Test {
protected:
  CloseE2E() : driver_(xvfb_.Display()) { std::filesystem::copy_file(NORUTEKA_PROGRAM, dir_.Path() / "noruteka"); }

  // Starts the copy from another working directory (the data file is found beside it all the
  // same) and waits for its window to show with the keyboard focus.
  void Start() {
    program_.emplace((dir_.Path() / "noruteka").string(), "/",
                     std::vector<std::string>{"DISPLAY=" + xvfb_.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb",
                                              "LSAN_OPTIONS=suppressions=" NORUTEKA_LSAN_SUPPRESSIONS});
    window_ = driver_.WaitForWindowOf(program_->Pid(), 10s);
    ASSERT_NE(window_, 0u) << "no window";
    ASSERT_TRUE(driver_.WaitForFocus(window_, 5s));
  }
  std::string Memo() { return driver_.Pixels(window_, 0, kMemoTop, kWidth, kMemoHeight); }
  // Waits until what was typed shows in the memo: the program has handled the keys.
  void WaitForMemoChange(const std::string& before) {
    ASSERT_TRUE(driver_.WaitForSettledChange(window_, 0, kMemoTop, kWidth, kMemoHeight, before, 5s));
  }
  std::optional<int> ExitCode() { return program_->WaitForExit(10s); }
  std::filesystem::path DataFile() const { return dir_.Path() / "test.txt"; }

  testkit::XvfbServer xvfb_;
  X11Driver driver_;
  testkit::TempDir dir_;
  std::optional<ChildProcess> program_;
  unsigned long window_ = 0;
};

TEST_F(CloseE2E, TypingThenAClickOnCloseSavesTheEditAndExitsWithZero) {
  WriteBytes(DataFile(), "\xEF\xBB\xBFold\r\nline");
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string before = Memo();
  driver_.PressKey("Tab");
  driver_.PressKey("Tab");  // "削除", "Close", then the memo, caret at the start
  driver_.Type("New 1\n");
  driver_.PressKey("Tab");  // away from the memo, so its caret stops blinking
  ASSERT_NO_FATAL_FAILURE(WaitForMemoChange(before));
  driver_.Click(window_, kCloseX, kButtonY);
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ReadBytes(DataFile()), "\xEF\xBB\xBFNew 1\r\nold\r\nline");
}

TEST_F(CloseE2E, TheWindowManagersCloseAfterEnterOnDeleteSavesTheEmptyMemo) {
  WriteBytes(DataFile(), std::string("\xFF\xFE"
                                     "a\0\r\0\n\0b\0",
                                     10));
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string before = Memo();
  driver_.PressKey("Return");  // the focus starts on "削除"
  ASSERT_NO_FATAL_FAILURE(WaitForMemoChange(before));
  driver_.SendDeleteWindow(window_);
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ReadBytes(DataFile()), "\xFF\xFE");
}

TEST_F(CloseE2E, SigtermAfterTypingSavesTheEditAndExitsWithZero) {
  ASSERT_NO_FATAL_FAILURE(Start());  // first start: no data file, the memo holds "Memo1" and an empty line
  const std::string before = Memo();
  driver_.PressKey("Tab");
  driver_.PressKey("Tab");
  driver_.Type("abc ");
  driver_.PressKey("Tab");
  ASSERT_NO_FATAL_FAILURE(WaitForMemoChange(before));
  program_->Signal(SIGTERM);
  EXPECT_EQ(ExitCode(), 0);
  // C.UTF-8: the ANSI code page is UTF-8, written with its mark.
  EXPECT_EQ(ReadBytes(DataFile()),
            "\xEF\xBB\xBF"
            "abc Memo1\r\n");
}

TEST_F(CloseE2E, AnUntouchedWindowClosedByTheWindowManagerWritesTheFileBackUnchanged) {
  const std::string bytes("\xFE\xFF\0h\0i\0\r\0\n", 10);
  WriteBytes(DataFile(), bytes);
  ASSERT_NO_FATAL_FAILURE(Start());
  driver_.SendDeleteWindow(window_);
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ReadBytes(DataFile()), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 2) << "a backup appeared";
}

}  // namespace
}  // namespace noruteka::e2e

// The fixture of the end-to-end tests that run the real program beside a test.txt under a private Xvfb: copies of
// the program started, typed into, closed, killed; and every wait scaled by one factor.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {

// A wait of the tests, stretched by NORUTEKA_E2E_TIME_SCALE where the machine is slow (a sanitizer
// build, cores that other work holds): the waits judge the program, not the machine.
inline std::chrono::milliseconds Scaled(std::chrono::milliseconds wait) {
  const char* scale = std::getenv("NORUTEKA_E2E_TIME_SCALE");
  const long factor = scale != nullptr ? std::max(1L, std::atol(scale)) : 1L;
  return wait * factor;
}

// The designed layout at 96 dpi, which Xvfb gives: the memo band.
inline constexpr int kMemoTop = 168, kMemoHeight = 180, kFormWidth = 604;

// A copy of the program in a fresh folder, run from another working directory (test.txt is found
// beside it all the same), under the fixture's own Xvfb.
class ProgramE2E : public ::testing::Test {
protected:
  // One running copy of the program and its window.
  struct Copy {
    std::optional<ChildProcess> Program;
    unsigned long Window = 0;
  };

  ProgramE2E() : driver_(xvfb_.Display()) { std::filesystem::copy_file(NORUTEKA_PROGRAM, dir_.Path() / "noruteka"); }

  // Starts a copy and waits for its window to show with the keyboard focus.
  void Start(Copy& copy) {
    copy.Program.emplace(
        (dir_.Path() / "noruteka").string(), "/",
        std::vector<std::string>{"DISPLAY=" + xvfb_.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb"});
    copy.Window = driver_.WaitForWindowOf(copy.Program->Pid(), Scaled(std::chrono::seconds(10)));
    ASSERT_NE(copy.Window, 0u) << "no window";
    ASSERT_TRUE(driver_.WaitForFocus(copy.Window, Scaled(std::chrono::seconds(5))));
  }
  void Start() { Start(main_); }

  // The memo's pixels.
  std::string Memo(const Copy& copy) { return driver_.Pixels(copy.Window, 0, kMemoTop, kFormWidth, kMemoHeight); }
  std::string Memo() { return Memo(main_); }
  // Waits until what was typed shows in the memo: the program has handled the keys.
  void WaitForMemoChange(const Copy& copy, const std::string& before) {
    ASSERT_TRUE(driver_.WaitForSettledChange(copy.Window, 0, kMemoTop, kFormWidth, kMemoHeight, before,
                                             Scaled(std::chrono::seconds(5))));
  }
  void WaitForMemoChange(const std::string& before) { WaitForMemoChange(main_, before); }

  // Types text at the start of the memo and waits until the memo shows it.
  void TypeAtStart(Copy& copy, const std::string& text) {
    const std::string before = Memo(copy);
    driver_.PressKey("Tab");
    driver_.PressKey("Tab");  // "削除", "Close", then the memo, caret at the start
    driver_.Type(text);
    driver_.PressKey("Tab");  // away from the memo, so its caret stops blinking
    ASSERT_NO_FATAL_FAILURE(WaitForMemoChange(copy, before));
  }
  void TypeAtStart(const std::string& text) { TypeAtStart(main_, text); }

  // The exit code once the copy ended; empty when it did not, or a signal ended it.
  std::optional<int> ExitCode(Copy& copy) { return copy.Program->WaitForExit(Scaled(std::chrono::seconds(10))); }
  std::optional<int> ExitCode() { return ExitCode(main_); }
  // Asks the copy's window to close, as a window manager does, and waits for it to end with 0.
  void CloseWindow(Copy& copy) {
    driver_.SendDeleteWindow(copy.Window);
    EXPECT_EQ(ExitCode(copy), 0);
    copy.Program.reset();
  }
  void CloseWindow() { CloseWindow(main_); }
  // Ends the copy with a signal it does not survive.
  void EndWith(Copy& copy, int signalNumber) {
    copy.Program->Signal(signalNumber);
    EXPECT_NE(ExitCode(copy), 0);
    copy.Program.reset();
  }

  std::filesystem::path DataFile() const { return dir_.Path() / "test.txt"; }

  testkit::XvfbServer xvfb_;
  X11Driver driver_;
  testkit::TempDir dir_;
  Copy main_;
};

}  // namespace noruteka::e2e

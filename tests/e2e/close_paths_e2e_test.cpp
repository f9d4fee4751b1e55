// The real program under Xvfb: closed by its Close button, by WM_DELETE_WINDOW and by SIGTERM.
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "program_fixture.h"

namespace noruteka::e2e {
namespace {

using testkit::ReadBytes;
using testkit::WriteBytes;

// The designed layout at 96 dpi, which Xvfb gives: the Close button's centre.
constexpr int kCloseX = 488 + 75 / 2, kButtonY = 348 + 6 + 25 / 2;

using CloseE2E = ProgramE2E;

TEST_F(CloseE2E, TypingThenAClickOnCloseSavesTheEditAndExitsWithZero) {
  WriteBytes(DataFile(), "\xEF\xBB\xBFold\r\nline");
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string before = Memo();
  driver_.PressKey("Tab");
  driver_.PressKey("Tab");  // "削除", "Close", then the memo, caret at the start
  driver_.Type("New 1\n");
  driver_.PressKey("Tab");  // away from the memo, so its caret stops blinking
  ASSERT_NO_FATAL_FAILURE(WaitForMemoChange(before));
  driver_.Click(main_.Window, kCloseX, kButtonY);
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
  driver_.SendDeleteWindow(main_.Window);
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
  main_.Program->Signal(SIGTERM);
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
  driver_.SendDeleteWindow(main_.Window);
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ReadBytes(DataFile()), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 2) << "a backup appeared";
}

}  // namespace
}  // namespace noruteka::e2e

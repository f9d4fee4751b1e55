// The real program under Xvfb ended without a close after typing (killed, crashed), or closed with a save that
// fails, or started twice on one memo: the next run brings the typed text back from the recovery file, keeps the
// other copy's text, and a close that saves removes the recovery file.
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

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

constexpr int kMemoTop = 168, kMemoHeight = 180, kWidth = 604;
const std::string kMark = "\xEF\xBB\xBF";

class RecoveryE2E : public ::testing::Test {
protected:
  // One running copy of the program and its window.
  struct Copy {
    std::optional<ChildProcess> Program;
    unsigned long Window = 0;
  };

  RecoveryE2E() : driver_(xvfb_.Display()) { std::filesystem::copy_file(NORUTEKA_PROGRAM, dir_.Path() / "noruteka"); }

  void Start(Copy& copy) {
    copy.Program.emplace((dir_.Path() / "noruteka").string(), "/",
                         std::vector<std::string>{"DISPLAY=" + xvfb_.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb",
                                                  "LSAN_OPTIONS=suppressions=" NORUTEKA_LSAN_SUPPRESSIONS});
    copy.Window = driver_.WaitForWindowOf(copy.Program->Pid(), 10s);
    ASSERT_NE(copy.Window, 0u) << "no window";
    ASSERT_TRUE(driver_.WaitForFocus(copy.Window, 5s));
  }
  void Start() { Start(main_); }
  // Types text at the start of the memo and waits until the memo shows it.
  void TypeAtStart(Copy& copy, const std::string& text) {
    const std::string before = driver_.Pixels(copy.Window, 0, kMemoTop, kWidth, kMemoHeight);
    driver_.PressKey("Tab");
    driver_.PressKey("Tab");  // "削除", "Close", then the memo, caret at the start
    driver_.Type(text);
    driver_.PressKey("Tab");  // away from the memo, so its caret stops blinking
    ASSERT_TRUE(driver_.WaitForSettledChange(copy.Window, 0, kMemoTop, kWidth, kMemoHeight, before, 5s));
  }
  void TypeAtStart(const std::string& text) { TypeAtStart(main_, text); }
  // Ends the program with a signal it does not survive, once its edits had time to reach the disk.
  void EndWith(Copy& copy, int signalNumber) {
    std::this_thread::sleep_for(1200ms);
    copy.Program->Signal(signalNumber);
    EXPECT_NE(copy.Program->WaitForExit(10s), 0);
    copy.Program.reset();
  }
  void EndWith(int signalNumber) { EndWith(main_, signalNumber); }
  void CloseWindow(Copy& copy) {
    driver_.SendDeleteWindow(copy.Window);
    EXPECT_EQ(copy.Program->WaitForExit(10s), 0);
    copy.Program.reset();
  }
  void CloseWindow() { CloseWindow(main_); }
  std::filesystem::path DataFile() const { return dir_.Path() / "test.txt"; }
  std::filesystem::path RecoveryFile() const { return dir_.Path() / ".test.txt.recovery"; }
  std::set<std::string> Backups() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().extension() == ".bak") names.insert(entry.path().filename().string());
    }
    return names;
  }

  testkit::XvfbServer xvfb_;
  X11Driver driver_;
  testkit::TempDir dir_;
  Copy main_;
};

// Killed by the system, or crashed: the typed text comes back at the next start.
class RecoveryAfterSignal : public RecoveryE2E, public ::testing::WithParamInterface<int> {};

TEST_P(RecoveryAfterSignal, TheNextRunBringsTheTypedTextBackAndItsCloseRemovesTheRecovery) {
  WriteBytes(DataFile(), kMark + "old\r\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(TypeAtStart("typed "));
  EndWith(GetParam());
  EXPECT_EQ(ReadBytes(DataFile()), kMark + "old\r\n") << "the data file is written only by a close";
  EXPECT_TRUE(std::filesystem::exists(RecoveryFile()));

  ASSERT_NO_FATAL_FAILURE(Start());
  CloseWindow();
  EXPECT_EQ(ReadBytes(DataFile()), kMark + "typed old\r\n");
  EXPECT_FALSE(std::filesystem::exists(RecoveryFile())) << "a close that saved leaves no recovery file";
  EXPECT_TRUE(Backups().empty()) << "the data file had not changed: no backup";
}

INSTANTIATE_TEST_SUITE_P(Signals, RecoveryAfterSignal, ::testing::Values(SIGKILL, SIGSEGV, SIGABRT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGKILL   ? "sigkill"
                                              : info.param == SIGSEGV ? "sigsegv"
                                                                      : "sigabrt");
                         });

TEST_F(RecoveryE2E, ADataFileChangedBeforeTheRestartIsKeptAsABackup) {
  WriteBytes(DataFile(), kMark + "old\r\n");
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(TypeAtStart("typed "));
  EndWith(SIGKILL);
  WriteBytes(DataFile(), "another program wrote this");

  ASSERT_NO_FATAL_FAILURE(Start());
  CloseWindow();
  EXPECT_EQ(ReadBytes(DataFile()), kMark + "typed old\r\n");
  const std::set<std::string> backups = Backups();
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(ReadBytes(dir_.Path() / *backups.begin()), "another program wrote this");
  EXPECT_FALSE(std::filesystem::exists(RecoveryFile()));
}

TEST_F(RecoveryE2E, ACloseWhoseSaveFailsKeepsTheRecoveryForTheNextRun) {
  WriteBytes(DataFile(), kMark + "old\r\n");
  std::filesystem::permissions(DataFile(), std::filesystem::perms::owner_read);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(TypeAtStart("typed "));
  CloseWindow();
  EXPECT_EQ(ReadBytes(DataFile()), kMark + "old\r\n");
  EXPECT_TRUE(std::filesystem::exists(RecoveryFile())) << "the failed save's edits must stay somewhere";

  std::filesystem::permissions(DataFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  ASSERT_NO_FATAL_FAILURE(Start());
  CloseWindow();
  EXPECT_EQ(ReadBytes(DataFile()), kMark + "typed old\r\n");
  EXPECT_FALSE(std::filesystem::exists(RecoveryFile()));
}

// The program started twice on one memo: each copy records its typing in a recovery file of its
// own. One is killed, the other closes; the next start opens the killed one's text and keeps the
// other's, which its close had saved, as a backup: both texts are on the disk.
TEST_F(RecoveryE2E, TwoCopiesOnOneMemoLoseNeitherText) {
  WriteBytes(DataFile(), kMark + "old\r\n");
  Copy first;
  Copy second;
  ASSERT_NO_FATAL_FAILURE(Start(first));
  ASSERT_NO_FATAL_FAILURE(TypeAtStart(first, "first "));
  ASSERT_NO_FATAL_FAILURE(Start(second));
  ASSERT_NO_FATAL_FAILURE(TypeAtStart(second, "second "));
  EndWith(first, SIGKILL);
  CloseWindow(second);
  EXPECT_EQ(ReadBytes(DataFile()), kMark + "second old\r\n");

  ASSERT_NO_FATAL_FAILURE(Start());
  CloseWindow();
  std::set<std::string> texts = {ReadBytes(DataFile())};
  for (const std::string& backup : Backups()) texts.insert(ReadBytes(dir_.Path() / backup));
  EXPECT_EQ(texts, (std::set<std::string>{kMark + "first old\r\n", kMark + "second old\r\n"}));
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    const std::string name = entry.path().filename().string();
    if (name != "noruteka" && name != "test.txt" && entry.path().extension() != ".bak") left.insert(name);
  }
  EXPECT_TRUE(left.empty()) << "left beside the memo: " << *left.begin();
}

}  // namespace
}  // namespace noruteka::e2e

// The real program under Xvfb ended without a close after typing (killed, crashed), or closed with a save that
// fails, or started twice on one memo: the next run brings the typed text back from the recovery file, keeps the
// other copy's text, and a close that saves removes the recovery file.
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "program_fixture.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
using testkit::ReadBytes;
using testkit::WriteBytes;

const std::string kMark = "\xEF\xBB\xBF";

class RecoveryE2E : public ProgramE2E {
protected:
  // Waits until the folder's recovery files stop changing (the typed keys are on the disk: the
  // writer gathers them for a fifth of a second, then writes), then ends the copy with a signal it
  // does not survive.
  void EndWith(Copy& copy, int signalNumber) {
    EXPECT_TRUE(WaitForRecoveryToSettle()) << "no recovery file, or one that never stopped changing";
    ProgramE2E::EndWith(copy, signalNumber);
  }
  void EndWith(int signalNumber) { EndWith(main_, signalNumber); }
  bool WaitForRecoveryToSettle() const {
    const auto until = std::chrono::steady_clock::now() + Scaled(5s);
    std::string seen;
    auto steadySince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
      const std::string now = RecoverySizes();
      if (now != seen) {
        seen = now;
        steadySince = std::chrono::steady_clock::now();
      } else if (!now.empty() && std::chrono::steady_clock::now() - steadySince > Scaled(400ms)) {
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // The names and sizes of the folder's recovery logs; empty when there is none.
  std::string RecoverySizes() const {
    std::string sizes;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      const bool log = name.starts_with(".test.txt.recovery") && !name.ends_with(".lock") && !name.ends_with(".base") &&
                       !name.ends_with(".tmp") && !name.ends_with(".bak");
      if (log && entry.is_regular_file()) sizes += name + ":" + std::to_string(entry.file_size()) + " ";
    }
    return sizes;
  }
  std::filesystem::path RecoveryFile() const { return dir_.Path() / ".test.txt.recovery"; }
  std::set<std::string> Backups() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().extension() == ".bak") names.insert(entry.path().filename().string());
    }
    return names;
  }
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

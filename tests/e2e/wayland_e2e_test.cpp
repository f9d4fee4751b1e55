// The real program under a headless Wayland compositor (weston): it starts on Qt's Wayland
// platform, reads its memo, and on SIGTERM, or when the compositor goes, saves it and exits with 0.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QLibraryInfo>
#include <QString>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "testkit/weston_server.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testkit::ReadBytes;
using testkit::TempDir;
using testkit::WriteBytes;

constexpr char kSocket[] = "noruteka-test";

// Whether the process has a handler for the signal: the program sets its handlers for SIGTERM
// once its window is up and its loop starts, so a SIGTERM from then on asks it to close.
bool Catches(pid_t pid, int signalNumber) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signalNumber - 1)) & 1u;
  }
  return false;
}

const std::string kUtf16Memo("\xFF\xFEW\0a\0y\0\r\0\n\0", 12);

// The program started on the Wayland platform of a private weston, beside a test.txt in UTF-16 with
// its mark: saved back in the encoding it was read in, so an unchanged file shows that the memo
// was read, and a new file (the old one is replaced) that it was saved.
class WaylandE2E : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnPath("weston")) GTEST_SKIP() << "not run: weston is not installed (Debian: weston)";
    const QString plugin =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
    if (!QFile::exists(plugin)) GTEST_SKIP() << "not run: Qt's Wayland platform is not installed (Debian: qt6-wayland)";

    fs::create_directory(Runtime());
    fs::permissions(Runtime(), fs::perms::owner_all);
    weston_.emplace(Runtime(), kSocket);
    ASSERT_TRUE(weston_->Ready()) << "weston did not start; its log:\n" << ReadBytes(Runtime() / "weston.log");

    fs::copy_file(ProgramUnderTest(NORUTEKA_PROGRAM), dir_.Path() / "noruteka");
    WriteBytes(DataFile(), kUtf16Memo);
    ASSERT_EQ(::stat(DataFile().c_str(), &before_), 0);

    // No X display: the program can only come up on Wayland.
    program_.emplace((dir_.Path() / "noruteka").string(), "/",
                     std::vector<std::string>{"QT_QPA_PLATFORM=wayland", std::string("WAYLAND_DISPLAY=") + kSocket,
                                              "XDG_RUNTIME_DIR=" + Runtime().string(), "DISPLAY=", "LC_ALL=C.UTF-8"});
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline && !Catches(program_->Pid(), SIGTERM)) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(Catches(program_->Pid(), SIGTERM)) << "the program's window did not come up on Wayland";
  }

  fs::path Runtime() const { return dir_.Path() / "runtime"; }
  fs::path DataFile() const { return dir_.Path() / "test.txt"; }
  // The memo was saved: test.txt holds the bytes it was read from, in a new file.
  void ExpectSavedUnchanged() {
    EXPECT_EQ(ReadBytes(DataFile()), kUtf16Memo);
    struct stat after {};
    ASSERT_EQ(::stat(DataFile().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before_.st_ino) << "the memo was not saved";
  }

  TempDir dir_;
  std::optional<testkit::WestonServer> weston_;
  std::optional<ChildProcess> program_;
  struct stat before_ {};
};

TEST_F(WaylandE2E, TheProgramStartsOnWaylandReadsItsMemoAndSavesOnSigterm) {
  program_->Signal(SIGTERM);
  EXPECT_EQ(program_->WaitForExit(10s), 0);
  ExpectSavedUnchanged();
}

// The compositor crashes (SIGKILL) or ends in order (SIGTERM) under the program: the memo is saved
// as a close saves it, and the program exits with 0 instead of Qt's exit code 1.
class CompositorEnd : public WaylandE2E, public ::testing::WithParamInterface<int> {};

TEST_P(CompositorEnd, SavesTheMemoAndTheProgramExitsWithZero) {
  weston_->Stop(GetParam());
  EXPECT_EQ(program_->WaitForExit(10s), 0);
  ExpectSavedUnchanged();
}

INSTANTIATE_TEST_SUITE_P(WestonEnds, CompositorEnd, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGKILL ? "Killed" : "Terminated");
                         });

}  // namespace
}  // namespace noruteka::e2e

// The real program under a headless Wayland compositor (weston): it starts on Qt's Wayland
// platform, reads its memo, and on SIGTERM saves it and exits with 0.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

TEST(WaylandE2E, TheProgramStartsOnWaylandReadsItsMemoAndSavesOnSigterm) {
  if (!OnPath("weston")) GTEST_SKIP() << "not run: weston is not installed (Debian: weston)";
  const QString plugin =
      QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so");
  if (!QFile::exists(plugin)) GTEST_SKIP() << "not run: Qt's Wayland platform is not installed (Debian: qt6-wayland)";

  TempDir dir;
  const fs::path runtime = dir.Path() / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  testkit::WestonServer weston(runtime, kSocket);
  ASSERT_TRUE(weston.Ready()) << "weston did not start; its log:\n" << ReadBytes(runtime / "weston.log");

  fs::copy_file(NORUTEKA_PROGRAM, dir.Path() / "noruteka");
  // UTF-16 with its mark: saved back in the encoding it was read in, so an unchanged file shows that
  // the memo was read, and a new file (the old one is replaced) that it was saved.
  const std::string bytes("\xFF\xFEW\0a\0y\0\r\0\n\0", 12);
  WriteBytes(dir.Path() / "test.txt", bytes);
  struct stat before {};
  ASSERT_EQ(::stat((dir.Path() / "test.txt").c_str(), &before), 0);

  // No X display: the program can only come up on Wayland.
  ChildProcess program(
      (dir.Path() / "noruteka").string(), "/",
      {"QT_QPA_PLATFORM=wayland", std::string("WAYLAND_DISPLAY=") + kSocket, "XDG_RUNTIME_DIR=" + runtime.string(),
       "DISPLAY=", "LC_ALL=C.UTF-8", "LSAN_OPTIONS=suppressions=" NORUTEKA_LSAN_SUPPRESSIONS});
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline && !Catches(program.Pid(), SIGTERM)) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(Catches(program.Pid(), SIGTERM)) << "the program's window did not come up on Wayland";

  program.Signal(SIGTERM);
  EXPECT_EQ(program.WaitForExit(10s), 0);
  EXPECT_EQ(ReadBytes(dir.Path() / "test.txt"), bytes);
  struct stat after {};
  ASSERT_EQ(::stat((dir.Path() / "test.txt").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the memo was not saved";
}

}  // namespace
}  // namespace noruteka::e2e

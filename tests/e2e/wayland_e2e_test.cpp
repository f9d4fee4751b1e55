// The real program under a headless Wayland compositor (weston): it starts on Qt's Wayland
// platform, reads its memo, and on SIGTERM saves it and exits with 0.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QLibraryInfo>
#include <QString>

#include "processes.h"
#include "tests/ui/test_support.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kSocket[] = "noruteka-test";

// weston with its headless backend, its socket in runtimeDir, stopped with the object (it ends the
// helper clients it started itself).
class HeadlessWeston {
public:
  explicit HeadlessWeston(const fs::path& runtimeDir) {
    const std::string log = "--log=" + (runtimeDir / "weston.log").string();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
      execlp("weston", "weston", "--backend=headless-backend.so", "--no-config", "--idle-time=0",
             (std::string("--socket=") + kSocket).c_str(), log.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The socket appears once the compositor listens.
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline && !fs::exists(runtimeDir / kSocket) && waitpid(pid_, nullptr, WNOHANG) == 0) {
      std::this_thread::sleep_for(20ms);
    }
    ready_ = fs::exists(runtimeDir / kSocket);
  }
  ~HeadlessWeston() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  HeadlessWeston(const HeadlessWeston&) = delete;
  HeadlessWeston& operator=(const HeadlessWeston&) = delete;
  bool Ready() const { return ready_; }

private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
    end = folders.find(':', start);
    if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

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
  HeadlessWeston weston(runtime);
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

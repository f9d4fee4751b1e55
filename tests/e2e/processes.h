// The processes of an end-to-end test beside its Xvfb (testkit/xvfb_server.h): a window manager, a session bus,
// and the program under test, all started through the test kit (testkit/server_process.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "testkit/server_process.h"
#include "testkit/xvfb_server.h"

namespace noruteka::e2e {

// The tests' private X server is the test kit's.
using testkit::XvfbServer;

// The user a test run as root runs the program or a whole session as ("nobody").
constexpr uid_t kNobody = 65534;

// Lets every user read and enter a folder of this process's, but not write it: a program run as
// kNobody reaches what the test prepared there.
void LetOthersIn(const std::filesystem::path& folder);

// The program the tests start: built, or the variant of it that NORUTEKA_E2E_PROGRAM names (a fixture's
// copy of the program with a fault planted in it).
std::string ProgramUnderTest(const std::string& built);

// Whether program is an executable file in a folder of PATH: a test says it did not run without it.
bool OnPath(const std::string& program);

// openbox on the given display, stopped with the object; X11Driver::WaitForWindowManager tells
// when it has taken the screen over.
class WindowManager {
public:
  explicit WindowManager(const std::string& display);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

private:
  pid_t pid_ = -1;
};

// A private D-Bus session bus (dbus-daemon --session) for the accessibility bus and its registry,
// or an input method, which it starts on demand. Making it turns this test process into the reaper
// of its orphans, so that what the bus started is ours to stop: going, the object ends the bus and
// then, by their ids, every process that came after it and is left to us, those the test started
// itself included. The bus runs with the environment, user and output of settings (its command is
// its own); by default as this process, its output going nowhere.
class SessionBus {
public:
  explicit SessionBus(testkit::Launch settings = {});
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  const std::string& Address() const { return address_; }

private:
  pid_t pid_ = -1;
  std::string address_;
  std::vector<pid_t> before_;  // this process's children when the bus started
};

// A child process, killed and reaped with the object if it has not ended by then.
class ChildProcess {
public:
  // Runs program with no arguments in directory workDir, with these entries over the few of this
  // process's variables that a program under test sees (the path, the home folder, the sanitizers'
  // settings; never the desktop's bus, theme, input method or display); as another user (uid and gid,
  // no supplementary groups) when given one, for a root test run.
  ChildProcess(const std::string& program, const std::string& workDir, const std::vector<std::string>& environment,
               std::optional<uid_t> user = std::nullopt);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  void Signal(int signalNumber) const;
  // The exit code once it exited normally; empty on a timeout or when a signal ended it.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);

private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace noruteka::e2e

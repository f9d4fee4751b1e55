// Starting and stopping the window manager, the session bus and the program under test.
#include "processes.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace noruteka::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The processes whose parent is this one, read from /proc.
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (command) state ppid ...": the command may hold blanks and brackets, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == self) {
      children.push_back(static_cast<pid_t>(std::stoi(name)));
    }
  }
  return children;
}

// This process's value of a variable, or fallback.
std::string Inherited(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

// A sanitizer's settings as this process has them, with more of them after.
std::string SanitizerOptions(const char* name, const std::string& more) {
  const std::string inherited = Inherited(name);
  return std::string(name) + "=" + inherited + (inherited.empty() ? "" : ":") + more;
}

// What the program under test sees: a few of this process's variables (where programs are found, the home
// folder, the sanitizers' settings) and none of the desktop the tests happen to run on. A desktop's session bus,
// its name, theme, scaling, input method or display would make Qt load a platform theme, a portal, an input
// method or another display's drivers, and a test's verdict would then depend on what the machine has installed;
// a test that wants one of them (a bus of its own, a locale, a scale) says so in its own entries, which go last.
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& entries) {
  std::vector<std::string> environment{"PATH=" + Inherited("PATH", "/usr/bin:/bin"), "HOME=" + Inherited("HOME", "/"),
                                       // A bus address that leads nowhere: without any address, the bus library would
                                       // start a bus of its own for the display where dbus-x11 is installed.
                                       "DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus",
                                       SanitizerOptions("LSAN_OPTIONS", "suppressions=" NORUTEKA_LSAN_SUPPRESSIONS)};
  for (const char* name : {"TMPDIR", "UBSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
#ifdef NORUTEKA_KEEP_LIBRARIES_LOADED
  // The sanitizer build: libraries stay loaded to the end (keep_libraries_loaded.cpp). The preloaded library
  // comes before the sanitizer's runtime, whose check of that order is therefore off.
  environment.push_back("LD_PRELOAD=" NORUTEKA_KEEP_LIBRARIES_LOADED);
  environment.push_back(SanitizerOptions("ASAN_OPTIONS", "verify_asan_link_order=0"));
#else
  if (const char* value = std::getenv("ASAN_OPTIONS")) environment.push_back(std::string("ASAN_OPTIONS=") + value);
#endif
  environment.insert(environment.end(), entries.begin(), entries.end());
  return environment;
}

}  // namespace

std::string ProgramUnderTest(const std::string& built) {
  const char* variant = std::getenv("NORUTEKA_E2E_PROGRAM");
  return variant != nullptr && *variant != '\0' ? variant : built;
}

void LetOthersIn(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
    end = folders.find(':', start);
    if (::access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

SessionBus::SessionBus(testkit::Launch settings) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  before_ = Children();
  pid_ = testkit::StartReportingServer(
      [&settings](int fd) {
        settings.command = {"dbus-daemon", "--session", "--nofork", "--nopidfile",
                            "--print-address=" + std::to_string(fd)};
        return settings;
      },
      address_);
  if (address_.empty()) throw std::runtime_error("dbus-daemon did not start (is it installed?)");
}

SessionBus::~SessionBus() {
  testkit::StopProcess(pid_);
  // The accessibility bus's launcher, its own dbus-daemon and the registry were started by the
  // bus, an input method's server by the input method; left without their parents they come to
  // this process. A few rounds, since a launcher that ends leaves its own children to us in turn.
  for (int round = 0; round < 5; ++round) {
    std::vector<pid_t> left;
    for (pid_t child : Children()) {
      if (std::find(before_.begin(), before_.end(), child) == before_.end()) left.push_back(child);
    }
    if (left.empty()) break;
    for (pid_t child : left) testkit::StopProcess(child);
  }
}

WindowManager::WindowManager(const std::string& display) {
  // No session manager: openbox would otherwise try to register with one from the environment.
  pid_ = testkit::StartProcess(
      {.command = {"openbox", "--sm-disable"}, .environment = {"DISPLAY=" + display}, .output = "/dev/null"});
}

WindowManager::~WindowManager() { testkit::StopProcess(pid_); }

ChildProcess::ChildProcess(const std::string& program, const std::string& workDir,
                           const std::vector<std::string>& environment, std::optional<uid_t> user) {
  pid_ = testkit::StartProcess({.command = {program},
                                .environment = ProgramEnvironment(environment),
                                .onlyThisEnvironment = true,
                                .workDir = workDir,
                                .user = user});
}

ChildProcess::~ChildProcess() {
  if (reaped_) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

void ChildProcess::Signal(int signalNumber) const { kill(pid_, signalNumber); }

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

}  // namespace noruteka::e2e

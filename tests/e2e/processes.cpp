// Starting and stopping Xvfb, the window manager and the program under test.
#include "processes.h"

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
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

// Asks a process to end, gives it a moment, then kills it; reaps it either way.
void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Starts a server that writes one line (its address, its display number) to the descriptor it is
// given once it accepts connections: run(fd) execs it in the child, its output going nowhere.
// Returns the server's pid and the line; an empty line means it did not start (it is stopped).
pid_t StartReportingServer(const std::function<void(int fd)>& run, std::string& line) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(fds[0]);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    run(fds[1]);
    _exit(127);
  }
  close(fds[1]);
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fds[0]);
  if (line.empty()) Stop(pid);
  return pid;
}

}  // namespace

SessionBus::SessionBus() {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  before_ = Children();
  pid_ = StartReportingServer(
      [](int fd) {
        const std::string printAddress = "--print-address=" + std::to_string(fd);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", printAddress.c_str(),
               static_cast<char*>(nullptr));
      },
      address_);
  if (address_.empty()) throw std::runtime_error("dbus-daemon did not start (is it installed?)");
}

SessionBus::~SessionBus() {
  Stop(pid_);
  // The accessibility bus's launcher, its own dbus-daemon and the registry were started by the
  // bus; left without it they come to this process. A few rounds, since a launcher that ends
  // leaves its own children to us in turn.
  for (int round = 0; round < 5; ++round) {
    std::vector<pid_t> left;
    for (pid_t child : Children()) {
      if (std::find(before_.begin(), before_.end(), child) == before_.end()) left.push_back(child);
    }
    if (left.empty()) break;
    for (pid_t child : left) Stop(child);
  }
}

XvfbServer::XvfbServer() {
  std::string number;
  pid_ = StartReportingServer(
      [](int fd) {
        const std::string descriptor = std::to_string(fd);
        execlp("Xvfb", "Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-ac", static_cast<char*>(nullptr));
      },
      number);
  if (number.empty()) throw std::runtime_error("Xvfb did not start (is it installed?)");
  display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

WindowManager::WindowManager(const std::string& display) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    // No session manager: openbox would otherwise try to register with one from the environment.
    execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
    _exit(127);
  }
}

WindowManager::~WindowManager() {
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

ChildProcess::ChildProcess(const std::string& program, const std::string& workDir,
                           const std::vector<std::string>& environment, std::optional<uid_t> user) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0)) _exit(125);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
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

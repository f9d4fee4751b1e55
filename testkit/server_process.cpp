// Starting and stopping a test's child processes, for the test kit.
#include "testkit/server_process.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's environment, NAME=value strings ended by a null pointer, copied by EnvironmentOf
// unless a launch asks for its own entries alone.
extern char** environ;

namespace noruteka::testkit {
namespace {

// The child's environment: this process's with the launch's entries over it, or the entries alone.
std::vector<std::string> EnvironmentOf(const Launch& launch) {
  std::vector<std::string> entries;
  if (!launch.onlyThisEnvironment) {
    for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  }
  for (const std::string& entry : launch.environment) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) throw std::invalid_argument("not a NAME=value entry: " + entry);
    // The name keeps its '=' so that the prefix match below drops only entries of that exact name:
    // PATH=x removes PATH=... but not PATHS=..., and a later launch entry of the same name
    // replaces an earlier one.
    const std::string name = entry.substr(0, equals + 1);
    std::erase_if(entries, [&](const std::string& old) { return old.compare(0, name.size(), name) == 0; });
    entries.push_back(entry);
  }
  return entries;
}

// The pointers point into the strings, so those must stay alive and unresized until exec; the
// trailing null pointer ends the list as execvpe needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& string : strings) pointers.push_back(string.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t StartProcess(const Launch& launch, int keepFd) {
  if (launch.command.empty()) throw std::invalid_argument("no program to start");
  // Everything the child needs is made here: between fork and exec it only makes system calls.
  std::vector<std::string> command = launch.command;
  std::vector<std::string> environment = EnvironmentOf(launch);
  const std::vector<char*> argv = Pointers(command);
  const std::vector<char*> envp = Pointers(environment);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The parent returns the child's pid here; every line below runs only in the child.
  if (pid != 0) return pid;
  if (!launch.output.empty()) {
    const int out = open(launch.output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
  }
  const std::optional<uid_t> user = launch.user;
  // Groups are dropped and the gid set before setuid, since once the uid is no longer root the
  // process can no longer change them.
  if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0)) _exit(125);
  if (!launch.workDir.empty() && chdir(launch.workDir.c_str()) != 0) _exit(126);
  // Clearing close-on-exec keeps keepFd open across exec; StartReportingServer makes its pipe
  // close-on-exec, so without this the server would lose the descriptor it reports on.
  if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
  execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

pid_t StartReportingServer(const std::function<Launch(int fd)>& launchFor, std::string& line) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = -1;
  try {
    Launch launch = launchFor(fds[1]);
    if (launch.output.empty()) launch.output = "/dev/null";
    pid = StartProcess(launch, fds[1]);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // The parent's write end is closed so that the read below sees end of file when the child exits
  // or closes it without a newline, instead of blocking forever.
  close(fds[1]);
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(fds[0]);
  if (line.empty()) StopProcess(pid);
  return pid;
}

void StopProcess(pid_t pid, int signalNumber) {
  using Clock = std::chrono::steady_clock;
  kill(pid, signalNumber);
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    // With WNOHANG, waitpid returns 0 while the child still runs; the reaped pid, or -1 on error,
    // ends the wait.
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace noruteka::testkit

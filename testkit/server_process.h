// Starting a test's own child processes: a program with its arguments, its environment and, for a
// root test run, another user; a server that says in one line where it listens; and stopping one.
#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace noruteka::testkit {

// How a child process starts:
//
//   testkit::StartProcess({.command = {"openbox", "--sm-disable"},
//                          .environment = {"DISPLAY=" + display},
//                          .output = "/dev/null"});
//
// Every member has its default written out, even an empty one, so that a launch names only what it
// sets without the compiler asking for the rest.
struct Launch {
  // The program (looked up on PATH when it names no folder) and its arguments.
  std::vector<std::string> command{};
  // NAME=value entries over this process's environment, or its whole environment when
  // onlyThisEnvironment is set (a session that must not see the test run's own settings).
  std::vector<std::string> environment{};
  bool onlyThisEnvironment = false;
  // Its working directory; empty: this process's.
  std::string workDir{};
  // Runs as this user (the uid also as its gid, no supplementary groups), for a root test run.
  std::optional<uid_t> user{};
  // Where its output and errors go, appended; empty: where this process's go.
  std::filesystem::path output{};
};

// Starts the process and returns its pid; the caller reaps it. A child that cannot become the user,
// enter its folder or run the program exits with 125, 126 or 127. keepFd, when given, stays open in
// the child under its own number.
pid_t StartProcess(const Launch& launch, int keepFd = -1);

// Starts a server that writes one line (a display number, a bus address) to a descriptor once it
// accepts connections (Xvfb -displayfd, dbus-daemon --print-address): launchFor(fd) says how to
// start it writing to fd; its output goes nowhere unless the launch names a file. Returns the
// server's pid and the line; an empty line means it did not start, and it has been stopped and
// reaped then.
pid_t StartReportingServer(const std::function<Launch(int fd)>& launchFor, std::string& line);

// Sends a process the signal (SIGTERM asks it to end), gives it two seconds, then kills it; reaps it
// either way.
void StopProcess(pid_t pid, int signalNumber = SIGTERM);

}  // namespace noruteka::testkit

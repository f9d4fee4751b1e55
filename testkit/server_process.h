// A server a test starts for itself, which says in one line where it listens once it accepts connections.
#pragma once

#include <functional>
#include <string>

#include <sys/types.h>

namespace noruteka::testkit {

// Starts the server: run(fd) execs it in the child, which has its output going nowhere and writes
// one line (a display number, a bus address) to fd once it accepts connections (Xvfb -displayfd,
// dbus-daemon --print-address). Returns the server's pid and the line; an empty line means it did
// not start, and it has been stopped and reaped then.
pid_t StartReportingServer(const std::function<void(int fd)>& run, std::string& line);

// Asks a process to end, gives it two seconds, then kills it; reaps it either way.
void StopProcess(pid_t pid);

}  // namespace noruteka::testkit

// One program started by the bench beside its test.txt, watched from outside and always reaped.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace noruteka::bench {

using Clock = std::chrono::steady_clock;
using Environment = std::vector<std::pair<std::string, std::string>>;

double MillisecondsSince(Clock::time_point start);

// Starts the program in its own directory with its output discarded; the destructor kills it
// (SIGKILL) and reaps it if it is still running, so no run leaves a process behind.
class RunningProgram {
public:
  RunningProgram(const std::filesystem::path& program, const Environment& environment);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t Pid() const noexcept { return pid_; }
  Clock::time_point Started() const noexcept { return started_; }
  const std::filesystem::path& Program() const noexcept { return program_; }

  // True once the process has ended and been reaped (without waiting).
  bool Ended();
  // Waits for the end until `timeout`; true when it ended.
  bool WaitForEnd(std::chrono::milliseconds timeout);
  // SIGKILL, then reaps it.
  void Kill();
  // The exit status of the ended process, as waitpid gives it.
  int ExitStatus() const noexcept { return status_; }

  // The largest resident set so far: VmHWM while it runs, the kernel's account once reaped.
  double PeakMiB() const;
  // User and system time so far, in clock ticks while it runs and in milliseconds once reaped.
  long CpuTicks() const;
  double CpuMs() const;

private:
  std::filesystem::path program_;
  pid_t pid_ = -1;
  Clock::time_point started_;
  bool ended_ = false;
  int status_ = 0;
  rusage usage_{};
};

}  // namespace noruteka::bench

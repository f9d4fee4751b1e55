// Starting, watching and reaping one program of the bench.
#include "running_program.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "testkit/server_process.h"

namespace noruteka::bench {

// Fractional milliseconds on the steady clock.
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

RunningProgram::RunningProgram(const std::filesystem::path& program, const Environment& environment)
    : program_(program) {
  // The xcb platform entry comes first, then the caller's pairs as NAME=VALUE.
  std::vector<std::string> entries = {"QT_QPA_PLATFORM=xcb"};
  for (const auto& [name, value] : environment) entries.push_back(name + "=" + value);
  // Stamped just before the spawn, so every exec time includes starting the process.
  started_ = Clock::now();
  pid_ = testkit::StartProcess({.command = {program.string()},
                                .environment = entries,
                                .workDir = program.parent_path().string(),
                                .output = "/dev/null"});
}

RunningProgram::~RunningProgram() {
  if (!ended_) Kill();
}

bool RunningProgram::Ended() {
  // wait4 with WNOHANG reaps the process once and fills status_ and usage_. After that, ended_
  // stays true, so the pid is never waited on again.
  if (!ended_ && wait4(pid_, &status_, WNOHANG, &usage_) == pid_) ended_ = true;
  return ended_;
}

bool RunningProgram::WaitForEnd(std::chrono::milliseconds timeout) {
  // Polled finely: the close figures are a few hundred milliseconds.
  const auto deadline = Clock::now() + timeout;
  while (!Ended()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void RunningProgram::Kill() {
  if (ended_) return;
  kill(pid_, SIGKILL);
  // A blocking wait follows the kill, so status_ and usage_ hold the killed process's account.
  wait4(pid_, &status_, 0, &usage_);
  ended_ = true;
}

double RunningProgram::PeakMiB() const {
  // On Linux, ru_maxrss is in KiB, so dividing by 1024 gives MiB.
  if (ended_) return static_cast<double>(usage_.ru_maxrss) / 1024.0;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The line reads like "VmHWM:   12345 kB". atof skips the blanks and stops at "kB", giving
    // KiB. The result is 0 when the file or line is missing.
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

long RunningProgram::CpuTicks() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold blanks; the fields counted here start after its closing parenthesis.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // The +2 skips ')' and its blank, so the first field read is field 3 (the state). Fields 14 and
  // 15 are then utime and stime. Once the process is reaped, /proc has no entry and this returns
  // 0.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::atol(field.c_str());
    if (index == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  return utime + stime;
}

double RunningProgram::CpuMs() const {
  // While the process runs, ticks are converted with the system's ticks per second. Once it is
  // reaped, rusage gives microsecond times instead.
  if (!ended_) return static_cast<double>(CpuTicks()) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  const auto milliseconds = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
  return milliseconds(usage_.ru_utime) + milliseconds(usage_.ru_stime);
}

}  // namespace noruteka::bench

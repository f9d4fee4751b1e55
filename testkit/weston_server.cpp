// weston started headless; it is ready once its socket appears.
#include "testkit/weston_server.h"

#include <chrono>
#include <thread>

#include <sys/wait.h>

#include "testkit/server_process.h"

namespace noruteka::testkit {

// Starts weston headless, then checks every 20 ms, for at most ten seconds, whether its socket has
// appeared under runtimeDir; if the process ends first, it is reaped and pid_ is left at -1, so
// the destructor and Stop do nothing.
WestonServer::WestonServer(const std::filesystem::path& runtimeDir, const std::string& socket) {
  using Clock = std::chrono::steady_clock;
  pid_ = StartProcess({.command = {"weston", "--backend=headless-backend.so", "--no-config", "--idle-time=0",
                                   "--socket=" + socket, "--log=" + (runtimeDir / "weston.log").string()},
                       .environment = {"XDG_RUNTIME_DIR=" + runtimeDir.string()},
                       .output = "/dev/null"});
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline && !std::filesystem::exists(runtimeDir / socket)) {
    // With WNOHANG, waitpid returns 0 while the child still runs; any other value means it ended
    // or cannot be waited for.
    if (waitpid(pid_, nullptr, WNOHANG) != 0) {
      pid_ = -1;  // it ended, and is reaped
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The socket is checked once more after the loop, because the deadline may pass just as it
  // appears.
  ready_ = std::filesystem::exists(runtimeDir / socket);
}

WestonServer::~WestonServer() {
  if (pid_ > 0) StopProcess(pid_);
}

void WestonServer::Stop(int signalNumber) {
  if (pid_ > 0) StopProcess(pid_, signalNumber);
  // pid_ is reset so the destructor does not stop the process a second time.
  pid_ = -1;
}

}  // namespace noruteka::testkit

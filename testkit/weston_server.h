// A private headless Wayland compositor (weston) for a test, its socket in a runtime folder of the test's own.
#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace noruteka::testkit {

// weston with its headless backend and no configuration, listening on runtimeDir/socket (for
// XDG_RUNTIME_DIR and WAYLAND_DISPLAY) and logging to runtimeDir/weston.log. Ready() tells whether
// it came to listen within ten seconds; going, the object stops it, and it ends the helper
// clients it started itself.
class WestonServer {
public:
  WestonServer(const std::filesystem::path& runtimeDir, const std::string& socket);
  ~WestonServer();
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  bool Ready() const noexcept { return ready_; }

  // Ends the compositor now, under its clients, with this signal (SIGTERM: its own orderly end,
  // SIGKILL: a crash), and waits until it has gone.
  void Stop(int signalNumber);

private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace noruteka::testkit

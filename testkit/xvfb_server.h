// A private X server (Xvfb) for a test or a benchmark, on a display number it picks itself.
#pragma once

#include <string>

#include <sys/types.h>

namespace noruteka::testkit {

// What the empty screen shows: Xvfb's grey weave, or black (what a benchmark that tells a
// program's first painted frame from the screen behind it needs).
enum class XvfbRoot { Weave, Black };

// The one screen: its size in pixels, of 24-bit colour at 96 dpi, and what it shows when empty.
// The default holds the program's window at its designed size; a larger one, a scaled window.
struct XvfbScreen {
  int width = 1024;
  int height = 768;
  XvfbRoot root = XvfbRoot::Weave;
};

// No TCP, no access control. Throws when Xvfb does not start; going, it stops the server.
//
//   testkit::XvfbServer xvfb({.width = 1600, .height = 1000});
class XvfbServer {
public:
  explicit XvfbServer(const XvfbScreen& screen = {});
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& Display() const noexcept { return display_; }

  // Ends the server now, under its clients, with this signal (SIGTERM: its own orderly end, SIGKILL:
  // a crash), and waits until it has gone.
  void Stop(int signalNumber);

private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace noruteka::testkit

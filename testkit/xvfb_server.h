// A private X server (Xvfb) for a test or a benchmark, on a display number it picks itself.
#pragma once

#include <string>

#include <sys/types.h>

namespace noruteka::testkit {

// What the empty screen shows: Xvfb's grey weave, or black (what a benchmark that tells a
// program's first painted frame from the screen behind it needs).
enum class XvfbRoot { Weave, Black };

// One 1024x768 screen of 24-bit colour at 96 dpi, no TCP, no access control. Throws when Xvfb
// does not start; going, it stops the server.
class XvfbServer {
public:
  explicit XvfbServer(XvfbRoot root = XvfbRoot::Weave);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& Display() const noexcept { return display_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace noruteka::testkit

// A tiny X11 test driver (Xlib + XTest): finds the program's window, clicks, types, asks it to close.
#pragma once

#include <chrono>
#include <string>

#include <sys/types.h>

struct _XDisplay;

namespace noruteka::e2e {

// A connection to one X display; every input goes through XTest as if from the real devices.
class X11Driver {
public:
  explicit X11Driver(const std::string& display);
  ~X11Driver();
  X11Driver(const X11Driver&) = delete;
  X11Driver& operator=(const X11Driver&) = delete;

  // Waits until a window manager has taken the screen over (_NET_SUPPORTING_WM_CHECK on the root).
  bool WaitForWindowManager(std::chrono::milliseconds timeout);
  // The mapped top-level window whose _NET_WM_PID is pid, also when a window manager has put it
  // inside its frame; 0 when none appears within timeout.
  unsigned long WaitForWindowOf(pid_t pid, std::chrono::milliseconds timeout);
  // Waits until the program has given its window the keyboard focus (it does so on first show).
  bool WaitForFocus(unsigned long window, std::chrono::milliseconds timeout);
  // The window's origin on the screen.
  void Origin(unsigned long window, int& x, int& y);
  // A window's rectangle on the screen.
  struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  ScreenRect RectOnScreen(unsigned long window);
  // What the user sees of a top-level window: the window manager's frame around it, or the window
  // itself when nothing manages it.
  unsigned long FrameOf(unsigned long window);
  ScreenRect ScreenSize();

  // A left click at (x, y) inside the window's client area.
  void Click(unsigned long window, int x, int y);
  // Types printable ASCII text and "\n" as Return, key by key.
  void Type(const std::string& text);
  // Presses one key by its X keysym name ("Tab", "space", "Return").
  void PressKey(const std::string& keysymName);
  // The pixels of a rectangle of the window, for telling whether the program has repainted it.
  std::string Pixels(unsigned long window, int x, int y, int width, int height);
  // Waits until the rectangle differs from before and then stays the same for a while: the program
  // has handled the input that changed it.
  bool WaitForSettledChange(unsigned long window, int x, int y, int width, int height, const std::string& before,
                            std::chrono::milliseconds timeout);

  // What the window manager sends for the title-bar close box, Alt+F4 and the window menu.
  void SendDeleteWindow(unsigned long window);

private:
  void Flush();
  ::_XDisplay* display_;
};

}  // namespace noruteka::e2e

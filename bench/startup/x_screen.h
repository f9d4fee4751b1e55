// The bench's side of the X server: finding a program's window, reading its pixels, and acting as the
// user and the window manager would (a click, keys, the close request).
#pragma once

#include <sys/types.h>
#include <vector>

#include <X11/Xlib.h>

namespace noruteka::bench {

struct Rect {
  int x, y, width, height;
};

class Screen {
public:
  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The mapped top-level window of pid, or 0 (testkit::MappedWindowOf).
  Window MappedWindowOf(pid_t pid);
  // The pixels of a rectangle of the window, row by row; empty when the window cannot be read.
  std::vector<unsigned long> Pixels(Window window, Rect rect);
  void Size(Window window, int& width, int& height);

  // What a window manager sends when the user closes the window: a WM_PROTOCOLS ClientMessage
  // naming WM_DELETE_WINDOW, to the top-level window itself.
  void RequestClose(Window window);
  // Gives the window the input focus, as a window manager does on a click, and clicks at a point of it
  // with the first button (through XTest, so the program sees a real pointer).
  void Click(Window window, int x, int y);
  // Presses and releases the keys of `keysyms` in order, then releases them in reverse: {Control_L, End}
  // is Ctrl+End. Returns once the server has the events.
  void PressChord(const std::vector<unsigned long>& keysyms);

private:
  Display* display_;
  Atom protocolsAtom_;
  Atom deleteWindowAtom_;
};

}  // namespace noruteka::bench

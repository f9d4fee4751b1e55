// A program's window among the root's children and, under a window manager, inside their frames.
#include "testkit/x_windows.h"

#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace noruteka::testkit {
namespace {

// Reads the window's _NET_WM_PID as one 32-bit CARDINAL; the result is -1 when the property is
// absent, of another type or format, or not exactly one item.
long PidOf(Display* display, Atom pidAtom, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr && format == 32 && count == 1) {
    // With format 32, Xlib returns the items as longs, so the value is read as a long even where
    // long is 64 bits.
    pid = *reinterpret_cast<long*>(data);
  }
  // XGetWindowProperty can hand back data even when the checks above fail, so it is freed in every
  // case.
  if (data != nullptr) XFree(data);
  return pid;
}

std::vector<Window> Children(Display* display, Window window) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A failed query gives an empty list rather than an error.
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return {};
  std::vector<Window> windows(children, children + count);
  if (children != nullptr) XFree(children);
  return windows;
}

}  // namespace

unsigned long MappedWindowOf(::_XDisplay* display, pid_t pid) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  // The root's children first, then theirs: a window manager's frames hold the clients.
  std::vector<Window> windows = Children(display, DefaultRootWindow(display));
  // topLevels is fixed before the loop, so only the root's own children are expanded and the
  // appended ones are not: with 5 top-level windows of 2 children each, 15 windows get checked.
  for (std::size_t i = 0, topLevels = windows.size(); i < topLevels; ++i) {
    const std::vector<Window> inner = Children(display, windows[i]);
    windows.insert(windows.end(), inner.begin(), inner.end());
  }
  // The first window that carries the pid, is viewable and is not override-redirect is returned; 0
  // when none qualifies.
  for (const Window window : windows) {
    XWindowAttributes attributes;
    if (PidOf(display, pidAtom, window) == pid && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable && !attributes.override_redirect) {
      return window;
    }
  }
  return 0;
}

}  // namespace noruteka::testkit

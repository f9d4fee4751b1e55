// The X11 test driver: Xlib for windows and client messages, XTest for pointer and keys.
#include "x11_driver.h"

#include <stdexcept>
#include <thread>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "testkit/x_windows.h"

namespace noruteka::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Xlib's default handler ends the process on any protocol error (a window that went away), which
// would leave the test's Xvfb behind; a failed request shows in the test's own checks instead.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

X11Driver::X11Driver(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
  // XSetErrorHandler is process-wide: it replaces the handler for every Xlib connection in the
  // process, not only this one.
  XSetErrorHandler(&IgnoreXError);
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    // The constructor throws here, so the destructor never runs; the display is closed by hand to
    // keep the connection from leaking.
    XCloseDisplay(display_);
    throw std::runtime_error("the X server has no XTEST extension");
  }
}

X11Driver::~X11Driver() { XCloseDisplay(display_); }

// XSync waits until the server has handled every request sent so far, so the fake input takes
// effect before the call returns.
void X11Driver::Flush() { XSync(display_, False); }

bool X11Driver::WaitForWindowManager(std::chrono::milliseconds timeout) {
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // One 32-bit item of type WINDOW is asked for; the check counts as found only when the call
    // succeeds and exactly one item comes back.
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       count == 1;
    // The returned buffer is freed whether or not the check was found.
    if (data != nullptr) XFree(data);
    if (found) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

unsigned long X11Driver::WaitForWindowOf(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    // Polls every 20 ms and returns the first nonzero window id; 0 means the deadline passed.
    if (const unsigned long window = testkit::MappedWindowOf(display_, pid)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}

bool X11Driver::WaitForFocus(unsigned long window, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // Compared with the client window itself, not with a frame around it.
    if (focus == window) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void X11Driver::Origin(unsigned long window, int& x, int& y) {
  Window child = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
}

// Width and height stay 0 when XGetWindowAttributes fails; the size excludes the window's border
// width.
X11Driver::ScreenRect X11Driver::RectOnScreen(unsigned long window) {
  ScreenRect rect;
  Origin(window, rect.x, rect.y);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes)) {
    rect.width = attributes.width;
    rect.height = attributes.height;
  }
  return rect;
}

unsigned long X11Driver::FrameOf(unsigned long window) {
  // The ancestor that is a child of the root window.
  Window current = window;
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failed query or a parent that is the root (or none) stops the climb: an unmanaged
    // top-level window is returned unchanged on the first step.
    if (!XQueryTree(display_, current, &root, &parent, &children, &count)) return current;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return current;
    current = parent;
  }
}

// The root window's origin is (0, 0), so this gives the screen's size.
X11Driver::ScreenRect X11Driver::ScreenSize() { return RectOnScreen(DefaultRootWindow(display_)); }

void X11Driver::Click(unsigned long window, int x, int y) {
  int originX = 0, originY = 0;
  Origin(window, originX, originY);
  // The point is relative to the window's origin: an origin of (100, 50) and a click at (10, 20)
  // puts the pointer at (110, 70). A pause of 50 ms separates the motion from the press of button
  // 1.
  XTestFakeMotionEvent(display_, -1, originX + x, originY + y, CurrentTime);
  Flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  Flush();
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  Flush();
}

void X11Driver::PressKey(const std::string& keysymName) {
  const KeySym keysym = XStringToKeysym(keysymName.c_str());
  // A name with no key in the current keymap yields code 0 and throws before any event is sent.
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  if (code == 0) throw std::runtime_error("no key for " + keysymName);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  Flush();
}

void X11Driver::Type(const std::string& text) {
  const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
  for (char c : text) {
    const KeySym keysym = c == '\n' ? XK_Return : c == ' ' ? XK_space : static_cast<KeySym>(c);
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    if (code == 0) throw std::runtime_error(std::string("no key for ") + c);
    // Upper case and the like sit on the shifted level of their key.
    const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != keysym;
    if (shifted) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    // Each character is flushed before the next, so the keys reach the program in order.
    Flush();
  }
}

std::string X11Driver::Pixels(unsigned long window, int x, int y, int width, int height) {
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return std::string();
  // The length counts the padded rows (bytes_per_line times height), so only samples of the same
  // rectangle compare.
  std::string pixels(image->data, static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height));
  XDestroyImage(image);
  return pixels;
}

bool X11Driver::WaitForSettledChange(unsigned long window, int x, int y, int width, int height,
                                     const std::string& before, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::string last = before;
  int sameCount = 0;
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string now = Pixels(window, x, y, width, height);
    // The counter grows only while a sample differs from before and equals the one just before it:
    // for samples B', B', B', B' it goes 0, 1, 2, 3, so at least four samples (about 400 ms) are
    // needed.
    sameCount = now != before && now == last ? sameCount + 1 : 0;
    if (sameCount >= 3) return true;
    last = now;
  }
  return false;
}

void X11Driver::SendDeleteWindow(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // Sent straight to the window with an empty event mask, so the event goes to the client that
  // created the window.
  XSendEvent(display_, window, False, NoEventMask, &event);
  Flush();
}

}  // namespace noruteka::e2e

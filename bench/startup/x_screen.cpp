// The bench's side of the X server, through Xlib and XTest.
#include "x_screen.h"

#include <stdexcept>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "testkit/x_windows.h"

namespace noruteka::bench {
namespace {

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

// XOpenDisplay with nullptr takes the display from the DISPLAY environment variable.
Screen::Screen() : display_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr) throw std::runtime_error("cannot open the display (DISPLAY unset?)");
  // A window that goes away between two requests is not an error here.
  XSetErrorHandler(&IgnoreXErrors);
  // Click and PressChord fake their input through XTest, so a server without it is refused here
  // rather than later.
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    throw std::runtime_error("the X server lacks the XTEST extension");
  }
  // Both atoms are interned once, with False so they are created if absent, and reused by every
  // RequestClose.
  protocolsAtom_ = XInternAtom(display_, "WM_PROTOCOLS", False);
  deleteWindowAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
}

Screen::~Screen() { XCloseDisplay(display_); }

Window Screen::MappedWindowOf(pid_t pid) { return testkit::MappedWindowOf(display_, pid); }

// XGetImage gives nullptr when the window is gone or the rectangle reaches outside it; with errors
// ignored, that becomes the empty result.
std::vector<unsigned long> Screen::Pixels(Window window, Rect rect) {
  XImage* image = XGetImage(display_, window, rect.x, rect.y, static_cast<unsigned>(rect.width),
                            static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
  std::vector<unsigned long> pixels;
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(rect.width * rect.height));
  for (int y = 0; y < rect.height; ++y) {
    // Pixel (x, y) lands at index y * rect.width + x, the row-major order that signature offsets
    // are built on.
    for (int x = 0; x < rect.width; ++x) pixels.push_back(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
}

void Screen::Size(Window window, int& width, int& height) {
  // Zero-initialized, so a window that cannot be queried reports 0 by 0.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  width = attributes.width;
  height = attributes.height;
}

void Screen::RequestClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocolsAtom_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteWindowAtom_);
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask, the event goes to the client that created the window, as a window
  // manager's would.
  XSendEvent(display_, window, False, NoEventMask, &event);
  // No reply is awaited, so the flush is what puts the request on the wire.
  XFlush(display_);
}

void Screen::Click(Window window, int x, int y) {
  // Focus comes first so that keys pressed after the click reach this window.
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  int rootX = 0, rootY = 0;
  Window child = 0;
  // XTest moves the pointer in root coordinates, so the window-relative point is translated first.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

void Screen::PressChord(const std::vector<unsigned long>& keysyms) {
  for (const unsigned long keysym : keysyms) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), True, CurrentTime);
  }
  // Releasing in reverse lets modifiers stay down until the last key is up.
  for (auto keysym = keysyms.rbegin(); keysym != keysyms.rend(); ++keysym) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *keysym), False, CurrentTime);
  }
  XSync(display_, False);
}

}  // namespace noruteka::bench

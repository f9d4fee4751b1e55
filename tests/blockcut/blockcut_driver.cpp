// Drives the real program in one memo folder for the block-level power-cut runs
// (scripts/block-power-cut.sh): the same keys a user would press, through XTest, on the X display
// that DISPLAY names. The program is the "noruteka" beside test.txt in that folder.
//
// blockcut_driver <folder> type <text> close      types text at the memo's start, waits for the
//                                                  recovery file's flush, closes the window
// blockcut_driver <folder> type <text> kill <ms>  the same, but kills the program <ms> after the
//                                                  typing instead of closing it
// blockcut_driver <folder> delete-undo            deletes the memo's first character, undoes it,
//                                                  closes
// blockcut_driver <folder> two <text A> <text B>  copy A types; copy B starts beside it, types and
//                                                  closes; then A closes
// blockcut_driver <folder> start-close            starts the program and closes it untouched
//
// Exits 0 when every step was seen through (the window came, and every close ended the program);
// 3 when the program did not show its window or did not end after a close (a fault of the program
// on what it found); 2 for a wrong command line.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "processes.h"
#include "x11_driver.h"

namespace noruteka::blockcut {
namespace {

using namespace std::chrono_literals;
using e2e::ChildProcess;
using e2e::X11Driver;

// The memo's rows on the window, for telling when the program has painted a change.
constexpr int kMemoTop = 168, kMemoHeight = 180, kWidth = 604;
// The emulated machine runs everything many times slower than a real one.
constexpr auto kWindowWait = 120s, kExitWait = 180s, kPaintWait = 60s;
// Longer than the recovery file's flush after an edit (within a second).
constexpr auto kFlushWait = 2s;

class Session {
public:
  explicit Session(std::string folder) : folder_(std::move(folder)), display_(std::getenv("DISPLAY")) {}

  ChildProcess Start() {
    return ChildProcess(folder_ + "/noruteka", "/", {"DISPLAY=" + display_, "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb"});
  }

  // The program's window with the keyboard focus, or 0.
  unsigned long Window(const ChildProcess& run) {
    const unsigned long window = driver_.WaitForWindowOf(run.Pid(), kWindowWait);
    if (window == 0 || !driver_.WaitForFocus(window, kPaintWait)) return 0;
    return window;
  }

  // Tab, Tab: the caret at the start of the memo, as a user reaches it from the window's first field.
  void Type(unsigned long window, const std::string& text) {
    const std::string before = Memo(window);
    driver_.PressKey("Tab");
    driver_.PressKey("Tab");
    driver_.Type(text);
    driver_.PressKey("Tab");
    driver_.WaitForSettledChange(window, 0, kMemoTop, kWidth, kMemoHeight, before, kPaintWait);
  }

  void DeleteAndUndo(unsigned long window) {
    std::string before = Memo(window);
    driver_.PressKey("Tab");
    driver_.PressKey("Tab");
    driver_.PressKey("Delete");
    driver_.WaitForSettledChange(window, 0, kMemoTop, kWidth, kMemoHeight, before, kPaintWait);
    before = Memo(window);
    ControlChord("z");
    driver_.WaitForSettledChange(window, 0, kMemoTop, kWidth, kMemoHeight, before, kPaintWait);
  }

  bool Close(ChildProcess& run, unsigned long window) {
    driver_.SendDeleteWindow(window);
    return run.WaitForExit(kExitWait).has_value();
  }

private:
  std::string Memo(unsigned long window) { return driver_.Pixels(window, 0, kMemoTop, kWidth, kMemoHeight); }

  // Control held down over one key, as the keyboard sends it.
  void ControlChord(const char* keysymName) {
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) return;
    const KeyCode control = XKeysymToKeycode(display, XStringToKeysym("Control_L"));
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(display, control, True, 0);
    XTestFakeKeyEvent(display, key, True, 0);
    XTestFakeKeyEvent(display, key, False, 0);
    XTestFakeKeyEvent(display, control, False, 0);
    XSync(display, False);
    XCloseDisplay(display);
  }

  std::string folder_;
  std::string display_;
  X11Driver driver_{display_};
};

int Fault(const char* what) {
  std::fprintf(stderr, "blockcut_driver: %s\n", what);
  return 3;
}

int Run(Session& session, const std::string& command, int argc, char** argv) {
  if (command == "start-close" && argc == 3) {
    ChildProcess run = session.Start();
    const unsigned long window = session.Window(run);
    if (window == 0) return Fault("the program showed no window");
    return session.Close(run, window) ? 0 : Fault("the program did not end after its close");
  }
  if (command == "type" && (argc == 5 || argc == 6)) {
    const std::string then = argv[4];
    ChildProcess run = session.Start();
    const unsigned long window = session.Window(run);
    if (window == 0) return Fault("the program showed no window");
    session.Type(window, argv[3]);
    if (then == "kill" && argc == 6) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[5])));
      run.Signal(SIGKILL);
      run.WaitForExit(kExitWait);
      return 0;
    }
    std::this_thread::sleep_for(kFlushWait);
    return session.Close(run, window) ? 0 : Fault("the program did not end after its close");
  }
  if (command == "delete-undo" && argc == 3) {
    ChildProcess run = session.Start();
    const unsigned long window = session.Window(run);
    if (window == 0) return Fault("the program showed no window");
    session.DeleteAndUndo(window);
    std::this_thread::sleep_for(kFlushWait);
    return session.Close(run, window) ? 0 : Fault("the program did not end after its close");
  }
  if (command == "two" && argc == 5) {
    ChildProcess first = session.Start();
    const unsigned long firstWindow = session.Window(first);
    if (firstWindow == 0) return Fault("the first copy showed no window");
    session.Type(firstWindow, argv[3]);
    std::this_thread::sleep_for(kFlushWait);
    {
      ChildProcess second = session.Start();
      const unsigned long secondWindow = session.Window(second);
      if (secondWindow == 0) return Fault("the second copy showed no window");
      session.Type(secondWindow, argv[4]);
      std::this_thread::sleep_for(kFlushWait);
      if (!session.Close(second, secondWindow)) return Fault("the second copy did not end after its close");
    }
    return session.Close(first, firstWindow) ? 0 : Fault("the first copy did not end after its close");
  }
  std::fprintf(stderr,
               "usage: blockcut_driver <folder> start-close | type <text> close | type <text> kill <ms> |"
               " delete-undo | two <text A> <text B>\n");
  return 2;
}

}  // namespace
}  // namespace noruteka::blockcut

int main(int argc, char** argv) {
  if (argc < 3 || std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "usage: DISPLAY=:N blockcut_driver <folder> <command> ...\n");
    return 2;
  }
  noruteka::blockcut::Session session(argv[1]);
  return noruteka::blockcut::Run(session, argv[2], argc, argv);
}

// Takes the README's screenshot: the real program under a private Xvfb, grabbed with QScreen::grabWindow.
// Usage: window_shot PROGRAM OUT.png
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  // Exactly PROGRAM and OUT.png are taken; anything else prints the usage and returns 2, while
  // every failure after this returns 1.
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROGRAM OUT.png\n", argv[0]);
    return 2;
  }
  try {
    noruteka::testkit::XvfbServer xvfb;
    noruteka::testkit::TempDir dir;
    // The program runs from a copy in a fresh temporary directory, and the memo below is written
    // into that same directory.
    std::filesystem::copy_file(argv[1], dir.Path() / "noruteka");
    // A memo in use: a few notes, Japanese among them, in UTF-8 with its mark.
    noruteka::testkit::WriteBytes(dir.Path() / "test.txt",
                                  "\xEF\xBB\xBF"
                                  "買い物: 牛乳、卵、パン\r\n"
                                  "10:00 歯医者\r\n"
                                  "Call Tanaka-san about the 2019 plan\r\n");
    noruteka::e2e::ChildProcess program((dir.Path() / "noruteka").string(), "/",
                                        {"DISPLAY=" + xvfb.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb"});
    noruteka::e2e::X11Driver driver(xvfb.Display());
    const unsigned long window = driver.WaitForWindowOf(program.Pid(), 10s);
    // Either a window that never appears (0) or one that never takes the focus within 5 s ends the
    // run before any grab.
    if (window == 0 || !driver.WaitForFocus(window, 5s)) {
      std::fprintf(stderr, "window_shot: the program's window did not show\n");
      return 1;
    }
    std::this_thread::sleep_for(500ms);  // let the first frame settle

    // QGuiApplication opens its display from DISPLAY when constructed, so the variable must name
    // the private Xvfb first; the grab then reads the program's window by its X id on that server.
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    // With a count of 1, Qt sees only argv[0] and never takes PROGRAM or OUT.png as its own
    // options.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window);
    if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
      std::fprintf(stderr, "window_shot: could not grab or save the window\n");
      return 1;
    }
    // The screenshot is already saved here, so the program's exit code is not checked.
    driver.SendDeleteWindow(window);
    program.WaitForExit(10s);
    std::printf("%s: %dx%d\n", argv[2], shot.width(), shot.height());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "window_shot: %s\n", error.what());
    return 1;
  }
}

// The real program under a real window manager (openbox on Xvfb): where the window first shows.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "processes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;

// The designed client area; Xvfb gives 96 dpi, so nothing is scaled.
constexpr int kClientWidth = 604, kClientHeight = 389;

TEST(WindowManagerE2E, TheFirstStartShowsTheWholeFrameOnTheScreenAtTheDesignedSize) {
  testkit::XvfbServer xvfb;
  X11Driver driver(xvfb.Display());
  WindowManager openbox(xvfb.Display());
  // The window manager must own the screen before the program starts: without it FrameOf would
  // return the window itself and the frame checks would fail.
  ASSERT_TRUE(driver.WaitForWindowManager(10s)) << "openbox did not start (is it installed?)";
  testkit::TempDir dir;
  std::filesystem::copy_file(NORUTEKA_PROGRAM, dir.Path() / "noruteka");
  ChildProcess program((dir.Path() / "noruteka").string(), "/",
                       {"DISPLAY=" + xvfb.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb"});
  const unsigned long window = driver.WaitForWindowOf(program.Pid(), 10s);
  ASSERT_NE(window, 0u) << "no window";
  // The rectangles are read only once the window holds the focus, which the program gives it on
  // its first show.
  ASSERT_TRUE(driver.WaitForFocus(window, 5s));

  const X11Driver::ScreenRect client = driver.RectOnScreen(window);
  EXPECT_EQ(client.width, kClientWidth);
  EXPECT_EQ(client.height, kClientHeight);
  // FrameOf climbs to the ancestor just below the root; under openbox that is its frame, so
  // getting the client window back means it was never reparented.
  const unsigned long frameWindow = driver.FrameOf(window);
  ASSERT_NE(frameWindow, window) << "the window manager put no frame around the window";
  const X11Driver::ScreenRect frame = driver.RectOnScreen(frameWindow);
  const X11Driver::ScreenRect screen = driver.ScreenSize();
  // A frame starting higher than the client area leaves room for the title bar.
  EXPECT_LT(frame.y, client.y) << "no title bar above the client area";
  // ScreenSize is the root window's rectangle, so the frame must lie wholly inside the rectangle
  // from (0, 0) to the screen's width and height.
  EXPECT_GE(frame.x, 0);
  EXPECT_GE(frame.y, 0) << "the title bar starts above the screen";
  EXPECT_LE(frame.x + frame.width, screen.width);
  EXPECT_LE(frame.y + frame.height, screen.height);

  driver.SendDeleteWindow(window);
  EXPECT_EQ(program.WaitForExit(10s), 0);
}

}  // namespace
}  // namespace noruteka::e2e

// The real program at a device pixel ratio of 2 (QT_SCALE_FACTOR=2) under Xvfb: the window, its
// calendar, memo, bars and fonts take twice their designed measures.
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "processes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;

// The designed client area.
constexpr int kClientWidth = 604, kClientHeight = 389;

// What the window showed, pixel by pixel (0xRRGGBB).
struct Shot {
  int width = 0, height = 0;
  std::string bytes;  // 32 bits a pixel, as the X server gives a 24-bit screen
  unsigned At(int x, int y) const {
    const auto* pixel = reinterpret_cast<const unsigned char*>(bytes.data()) + (std::size_t(y) * width + x) * 4;
    return unsigned(pixel[0]) | unsigned(pixel[1]) << 8 | unsigned(pixel[2]) << 16;
  }
};

// A rectangle given by its edges, right and bottom excluded.
struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The box around the near-black pixels of an area: dark text on a light ground.
Box Ink(const Shot& shot, Box area) {
  Box ink{area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const unsigned c = shot.At(x, y);
      if ((c >> 16 & 0xff) < 0x70 && (c >> 8 & 0xff) < 0x70 && (c & 0xff) < 0x70) {
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
      }
    }
  }
  return ink;
}

class HighResolutionE2E : public ::testing::Test {
protected:
  // Runs the program at the scale, grabs its client area once it has settled, and closes it.
  Shot Run(int scale) {
    ChildProcess program((dir_.Path() / "noruteka").string(), "/",
                         {"DISPLAY=" + xvfb_.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb",
                          "QT_SCALE_FACTOR=" + std::to_string(scale)});
    Shot shot;
    const unsigned long window = driver_.WaitForWindowOf(program.Pid(), 10s);
    if (window == 0 || !driver_.WaitForFocus(window, 5s)) {
      ADD_FAILURE() << "no window at scale " << scale;
      return shot;
    }
    const X11Driver::ScreenRect client = driver_.RectOnScreen(window);
    shot.width = client.width;
    shot.height = client.height;
    // Two grabs alike in a row: the first paint is done.
    std::string last;
    for (int i = 0; i < 50 && (shot.bytes.empty() || shot.bytes != last); ++i) {
      last = shot.bytes;
      std::this_thread::sleep_for(100ms);
      shot.bytes = driver_.Pixels(window, 0, 0, shot.width, shot.height);
    }
    driver_.SendDeleteWindow(window);
    EXPECT_EQ(program.WaitForExit(10s), 0);
    EXPECT_EQ(shot.bytes.size(), std::size_t(shot.width) * shot.height * 4) << "the grab failed";
    return shot;
  }

  // A screen that holds the window at twice its size.
  testkit::XvfbServer xvfb_{{.width = 1600, .height = 1000}};
  X11Driver driver_{xvfb_.Display()};
  testkit::TempDir dir_;
};

TEST_F(HighResolutionE2E, AtTwiceTheResolutionTheLayoutAndTheFontsDouble) {
  std::filesystem::copy_file(NORUTEKA_PROGRAM, dir_.Path() / "noruteka");
  const Shot single = Run(1);
  const Shot twice = Run(2);
  ASSERT_EQ(twice.width, 2 * kClientWidth);
  ASSERT_EQ(twice.height, 2 * kClientHeight);
  ASSERT_EQ(twice.bytes.size(), std::size_t(twice.width) * twice.height * 4);

  // Runs of one colour on a line across the window, in designed pixels, right end excluded: each
  // doubles, and a colour change ends it (and starts it, where its start is an edge of the layout).
  const struct {
    const char* what;
    bool down;  // along the column at `at`, else along the row
    int at, from, to;
    bool edgeBefore;
  } runs[] = {
      {"calendar's lower margin, to the band's bevel", true, 300, 160, 167, false},
      {"the top band's lower bevel", true, 300, 167, 168, true},
      {"the bottom bar's upper bevel, under the memo", true, 300, 348, 349, true},
      {"the bottom bar's face", true, 300, 349, 388, true},
      {"the bottom bar's lower bevel", true, 300, 388, 389, true},
      {"a blank row of the calendar across its width", false, 160, 0, 603, false},
      {"the bar left of 削除", false, 366, 1, 40, true},
      {"the bar between the buttons", false, 366, 115, 488, true},
      {"the bar right of Close", false, 366, 563, 603, true},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    const auto pixel = [&](int along) { return run.down ? twice.At(2 * run.at, along) : twice.At(along, 2 * run.at); };
    const int end = run.down ? twice.height : twice.width;
    for (int p = 2 * run.from; p < 2 * run.to; ++p) ASSERT_EQ(pixel(p), pixel(2 * run.from)) << "at " << p;
    if (2 * run.to < end) {
      EXPECT_NE(pixel(2 * run.to), pixel(2 * run.to - 1)) << "no edge at " << 2 * run.to;
    }
    if (run.edgeBefore) {
      EXPECT_NE(pixel(2 * run.from - 1), pixel(2 * run.from)) << "no edge at " << 2 * run.from;
    }
  }

  // Text, at twice the size it has at the designed resolution: the box around its ink doubles, give
  // or take the smoothing of a glyph's edge. The calendar's days and today line also show that its
  // grid, which follows its font, doubled.
  const struct {
    const char* what;
    Box area;  // designed pixels
  } texts[] = {
      {"the memo's first line", {2, 170, 300, 194}},
      {"削除", {43, 357, 112, 376}},
      {"Close", {491, 357, 560, 376}},
      {"the calendar's days and today line", {2, 2, 602, 166}},
  };
  constexpr int kSmoothing = 2;
  for (const auto& text : texts) {
    SCOPED_TRACE(text.what);
    const Box one = Ink(single, text.area);
    const Box two = Ink(twice, {2 * text.area.left, 2 * text.area.top, 2 * text.area.right, 2 * text.area.bottom});
    ASSERT_LT(one.left, one.right) << "no text";
    EXPECT_NEAR(two.left, 2 * one.left, kSmoothing);
    EXPECT_NEAR(two.top, 2 * one.top, kSmoothing);
    EXPECT_NEAR(two.right, 2 * one.right, kSmoothing);
    EXPECT_NEAR(two.bottom, 2 * one.bottom, kSmoothing);
  }
}

}  // namespace
}  // namespace noruteka::e2e

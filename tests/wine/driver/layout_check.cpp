// The expected layout (96 dpi, at any size) and its comparison.
#include "layout_check.h"

namespace noruteka::wine_test {
namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// For example, {10,20,110,45} gives "10,20 100x25".
std::string RectText(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.right - rect.left) +
         "x" + std::to_string(rect.bottom - rect.top);
}

// At 96 dpi for a client area of width x height.
ExpectedLayout DesignedLayout(int width, int height) {
  // Values go in the member order width, height, panel2, calendar, memo, panel1, button1, button2.
  // The top strip is 168 rows and the calendar sits one pixel inside it. The bottom strip is 41
  // rows, and the memo fills the space between the two strips. The buttons are fixed 75x25
  // rectangles that do not follow the width. For example, 640x480 puts the memo at 0,168 640x271.
  return {width,
          height,
          {0, 0, width, 168},
          {1, 1, width - 1, 167},
          {0, 168, width, height - 41},
          {0, height - 41, width, height},
          {40, 6, 115, 31},
          {488, 6, 563, 31}};
}

namespace {

// The result is one string naming every mismatch, the client size first, then each control with
// its actual and wanted rectangle. An empty string means the window matches.
std::string LayoutMismatches(const AppWindows& w, const ExpectedLayout& want) {
  struct Row {
    const char* name;
    HWND hwnd;
    RECT expected;
  };
  const Row rows[] = {
      {"Panel2", w.panel2, want.panel2},    {"MonthCalendar1", w.calendar, want.calendar},
      {"Memo1", w.memo, want.memo},         {"Panel1", w.panel1, want.panel1},
      {"Button1", w.button1, want.button1}, {"Button2", w.button2, want.button2},
  };
  std::string mismatches;
  const RECT client = ClientRect(w.form);
  if (client.right != want.width || client.bottom != want.height) {
    mismatches += "client " + RectText(client) + " ";
  }
  for (const Row& row : rows) {
    const RECT actual = RectInParent(row.hwnd);
    if (!SameRect(actual, row.expected)) {
      mismatches += std::string(row.name) + " at " + RectText(actual) + " (want " + RectText(row.expected) + ") ";
    }
  }
  return mismatches;
}

}  // namespace

void CheckLayout(Report& report, const AppWindows& w, const ExpectedLayout& want, const std::string& label) {
  // The wait's result is not used. The mismatches are computed again afterwards, so the report
  // shows the final state whether the wait matched or timed out.
  WaitUntil([&] { return LayoutMismatches(w, want).empty(); }, 3000);
  const std::string mismatches = LayoutMismatches(w, want);
  report.Check(mismatches.empty(),
               "layout " + label + " (client " + std::to_string(want.width) + "x" + std::to_string(want.height) + ")",
               mismatches);
}

void CheckLayout(Report& report, const AppWindows& w, int width, int height, const std::string& label) {
  CheckLayout(report, w, DesignedLayout(width, height), label);
}

}  // namespace noruteka::wine_test

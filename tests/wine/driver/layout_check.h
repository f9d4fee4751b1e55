// Where the controls must be, and the check that compares the real window with it.
#pragma once

#include <string>

#include <windows.h>

#include "app_process.h"
#include "report.h"

namespace noruteka::wine_test {

// Where each control must be, relative to its parent.
struct ExpectedLayout {
  int width, height;  // the client area
  RECT panel2, calendar, memo, panel1, button1, button2;
};

// At 96 dpi for a client area of width x height.
ExpectedLayout DesignedLayout(int width, int height);

// Waits (up to 3 s) for the window to match, then reports each control that does not.
void CheckLayout(Report& report, const AppWindows& w, const ExpectedLayout& want, const std::string& label);
void CheckLayout(Report& report, const AppWindows& w, int width, int height, const std::string& label);

// "left,top widthxheight"
std::string RectText(const RECT& rect);

}  // namespace noruteka::wine_test

// The form and its panels as a screen reader sees them: a window with its title, and unnamed groupings.
#pragma once

namespace noruteka::qt {

// Installs, once, the accessibility factory that makes a FormWidget a window (a plain top-level
// QWidget would be read as a "filler") and a PanelWidget an unnamed grouping (a QFrame would be
// read as a "frame", which is what a screen reader calls a window).
void InstallWindowAccessibility();

}  // namespace noruteka::qt

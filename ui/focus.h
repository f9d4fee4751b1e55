// The tab-order list and the keyboard focus moves (Tab, Shift+Tab, arrows among siblings).
#pragma once

#include <vector>

namespace noruteka {

class TWinControl;

// Depth first by TabOrder: each child of root in the order of its TabOrder (creation order
// breaking ties), each followed at once by its own children in their order. Root not included.
std::vector<TWinControl*> TabOrderList(const TWinControl& root);

// The next (or previous) control of root's tab-order list after current that can take the focus
// and, when checkTabStop is set, is a tab stop; wraps at either end. current may be null or not
// in the list (then the search starts before the first or after the last entry). Returns null
// when no control qualifies; returns current itself when it is the only one.
TWinControl* FindNextControl(const TWinControl& root, const TWinControl* current, bool goForward, bool checkTabStop);

// The arrow-key move from focused: the next (or previous) control among the children of
// focused's parent in tab order that can take the focus, tab stop or not, wrapping.
TWinControl* FindSiblingControl(const TWinControl& focused, bool goForward);

}  // namespace noruteka

// The tab-order list and the focus moves over it.
#include "ui/focus.h"

#include <algorithm>

#include "ui/control.h"

namespace noruteka {
namespace {

std::vector<TWinControl*> ChildrenInTabOrder(const TWinControl& parent) {
  std::vector<TWinControl*> children = parent.Controls();
  std::stable_sort(children.begin(), children.end(),
                   [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
  return children;
}

void AppendTabOrder(const TWinControl& parent, std::vector<TWinControl*>& list) {
  for (TWinControl* child : ChildrenInTabOrder(parent)) {
    list.push_back(child);
    AppendTabOrder(*child, list);
  }
}

// The entry after (before) current in list that passes accept, wrapping once around.
template <class Accept>
TWinControl* NextInList(const std::vector<TWinControl*>& list, const TWinControl* current, bool goForward,
                        Accept accept) {
  if (list.empty()) return nullptr;
  const auto count = static_cast<long>(list.size());
  const auto found = std::find(list.begin(), list.end(), current);
  // Not in the list: start just before the first (forward) or just after the last entry.
  long start = found != list.end() ? found - list.begin() : (goForward ? -1 : count);
  for (long step = 1; step <= count; ++step) {
    const long index = ((start + (goForward ? step : -step)) % count + count) % count;
    if (accept(list[index])) return list[index];
  }
  return nullptr;
}

}  // namespace

std::vector<TWinControl*> TabOrderList(const TWinControl& root) {
  std::vector<TWinControl*> list;
  AppendTabOrder(root, list);
  return list;
}

TWinControl* FindNextControl(const TWinControl& root, const TWinControl* current, bool goForward, bool checkTabStop) {
  return NextInList(TabOrderList(root), current, goForward,
                    [checkTabStop](const TWinControl* c) { return c->CanFocus() && (!checkTabStop || c->TabStop()); });
}

TWinControl* FindSiblingControl(const TWinControl& focused, bool goForward) {
  const TWinControl* parent = focused.Parent();
  if (parent == nullptr) return nullptr;
  return NextInList(ChildrenInTabOrder(*parent), &focused, goForward,
                    [](const TWinControl* c) { return c->CanFocus(); });
}

}  // namespace noruteka

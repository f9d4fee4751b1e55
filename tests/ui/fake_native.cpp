// The fake backend's peers and free functions.
#include "fake_native.h"

#include <cctype>

#include "base/errors.h"

namespace noruteka {
namespace fake {

Platform& State() {
  // A function-local static, so every peer, free function and test reads and writes one shared
  // record, built on first use.
  static Platform platform;
  return platform;
}

// Replaces the whole record with a default one, so loop steps, boxes, focus, quit flags and
// settings all go back to their starting values.
void Reset() { State() = Platform(); }

Window::~Window() {
  // A destroyed window must not stay recorded as focused, or a later HasFocus comparison would
  // involve a dangling pointer.
  if (State().focused == this) State().focused = nullptr;
}

bool Window::HasFocus() const { return State().focused == this; }

bool Window::PressKey(native::Key key, native::ShiftState shift) { return events_.NativeKey(key, shift); }

void Window::TakeFocus() {
  // Focus is recorded before the event is sent, so a handler that asks HasFocus during
  // NativeFocusGained already gets true.
  State().focused = this;
  events_.NativeFocusGained();
}

void Form::Show(native::ShowState state) {
  shown_ = true;
  visible_ = true;
  (void)state;
}

void Form::Resize(TSize size) {
  clientSize_ = size;
  formEvents_.NativeResized(size);
}

void Form::Activate() {
  active_ = true;
  formEvents_.NativeActivated();
}

void Memo::SetText(UnicodeString text) {
  // A text longer than memoMaxLength is refused before anything changes. An accepted text drops
  // the one undo step, so Undo after it does nothing.
  if (text.size() > State().memoMaxLength) {
    throw EInvalidOperation(u"Text too long");
  }
  text_ = std::move(text);
  undoText_.reset();
}

}  // namespace fake

namespace native {

std::unique_ptr<Form> CreateForm(FormEvents& events) { return std::make_unique<fake::Form>(events); }

std::unique_ptr<Panel> CreatePanel(Window& parent, ControlEvents& events) {
  // The parent must be one of this backend's peers, because dynamic_cast to a reference throws
  // std::bad_cast otherwise.
  return std::make_unique<fake::Panel>(&dynamic_cast<fake::Window&>(parent), events);
}

std::unique_ptr<Button> CreateButton(Window& parent, ControlEvents& events) {
  return std::make_unique<fake::Button>(&dynamic_cast<fake::Window&>(parent), events);
}

std::unique_ptr<Memo> CreateMemo(Window& parent, ControlEvents& events) {
  return std::make_unique<fake::Memo>(&dynamic_cast<fake::Window&>(parent), events);
}

std::unique_ptr<MonthCalendar> CreateMonthCalendar(Window& parent, ControlEvents& events) {
  return std::make_unique<fake::MonthCalendar>(&dynamic_cast<fake::Window&>(parent), events);
}

int ScreenLogicalDpi() { return fake::State().screenDpi; }

ShowState LaunchShowState() { return fake::State().launchState; }

void RunMessageLoop(LoopEvents& events) {
  auto& state = fake::State();
  state.loopRan = true;
  // Steps run in order, one per pass, and the loop stops before the next step once quitPosted is
  // set. loopRan is set even with no steps.
  for (std::size_t i = 0; !state.quitPosted && i < state.loopSteps.size(); ++i) state.loopSteps[i](events);
  // Clearing the flag lets a later run start without a quit already pending.
  state.quitPosted = false;
}

void PostQuit() { fake::State().quitPosted = true; }

void ShowErrorBox(const UnicodeString& caption, const UnicodeString& text, Form* owner) {
  fake::State().errorBoxes.push_back({caption, text, owner});
}

void LocalToday(int& year, int& month, int& day) {
  year = fake::State().todayYear;
  month = fake::State().todayMonth;
  day = fake::State().todayDay;
}

UnicodeString LowerCase(const UnicodeString& text) {
  UnicodeString lower = text;
  for (char16_t& c : lower) {
    // Only ASCII units are lowered, through std::tolower. Units at 0x80 and above pass through
    // unchanged.
    if (c < 0x80) c = static_cast<char16_t>(std::tolower(c));
  }
  return lower;
}

}  // namespace native
}  // namespace noruteka

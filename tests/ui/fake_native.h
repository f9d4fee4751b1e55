// A backend for tests without a GUI: native peers that record what the widget layer asks of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/native.h"

namespace noruteka::fake {

// What every peer records, whatever its kind.
class Window {
public:
  Window(Window* parent, native::ControlEvents& events) : parent_(parent), events_(events) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  const TRect& Bounds() const { return bounds_; }
  const native::FontRequest& Font() const { return font_; }
  bool IsVisible() const { return visible_; }
  bool IsEnabled() const { return enabled_; }
  bool HasFocus() const;
  Window* ParentWindow() const { return parent_; }

  // Sends a key as the native control would; returns whether the portable side used it.
  bool PressKey(native::Key key, native::ShiftState shift = {});
  void Click() { events_.NativeClick(); }
  // The window system moved the focus here (a mouse click).
  void TakeFocus();

protected:
  friend class WindowAccess;
  Window* parent_;
  native::ControlEvents& events_;
  TRect bounds_;
  native::FontRequest font_;
  bool visible_ = true;
  bool enabled_ = true;
};

// The native::Window half of a peer of kind Base, on the shared record.
template <class Base>
class Peer : public Base, public Window {
public:
  Peer(Window* parent, native::ControlEvents& events) : Window(parent, events) {}
  void SetBounds(const TRect& bounds) override { bounds_ = bounds; }
  void SetFont(const native::FontRequest& font) override { font_ = font; }
  void SetVisible(bool visible) override { visible_ = visible; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void SetFocus() override;
  bool Focused() const override { return HasFocus(); }
};

class Form final : public Peer<native::Form> {
public:
  explicit Form(native::FormEvents& events) : Peer(nullptr, events), formEvents_(events) {}
  void SetCaption(const UnicodeString& caption) override { caption_ = caption; }
  void SetClientSize(TSize size) override { clientSize_ = size; }
  TSize ClientSize() const override { return clientSize_; }
  void Show(native::ShowState state) override;
  bool Active() const override { return active_; }

  const UnicodeString& Caption() const { return caption_; }
  bool Shown() const { return shown_; }
  // The window manager resizes the window / asks it to close / activates it.
  void Resize(TSize size);
  void RequestClose() { formEvents_.NativeCloseRequest(); }
  void Activate();

private:
  native::FormEvents& formEvents_;
  UnicodeString caption_;
  TSize clientSize_;
  bool shown_ = false;
  bool active_ = false;
};

class Panel final : public Peer<native::Panel> {
public:
  using Peer::Peer;
};

class Button final : public Peer<native::Button> {
public:
  using Peer::Peer;
  void SetCaption(const UnicodeString& caption) override { caption_ = caption; }
  const UnicodeString& Caption() const { return caption_; }

private:
  UnicodeString caption_;
};

class Memo final : public Peer<native::Memo> {
public:
  using Peer::Peer;
  // The whole text; a text set whole, which starts the undo history anew.
  UnicodeString Text() const { return text_; }
  void SetText(UnicodeString text);
  // Storage's side: UTF-16, whole, like the system's edit control.
  MemoUnits Units() const noexcept override { return MemoUnits::Utf16; }
  void ReadText(const MemoTextSink& sink) const override { sink(std::u16string_view(text_)); }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint) override {
    return GatherMemoTextPieces(sizeHint, [this](std::u16string text) { SetText(std::move(text)); });
  }
  // Emptied as an edit: the text before it is kept as the one step Undo() brings back.
  void Clear() override {
    undoText_ = text_;
    text_.clear();
  }
  // The user's undo: nothing once SetText has started the history anew.
  void Undo() {
    if (undoText_) text_ = *std::exchange(undoText_, std::nullopt);
  }
  void SetScrollBars(bool horizontal, bool vertical) override {
    horizontalBar_ = horizontal;
    verticalBar_ = vertical;
  }
  bool HorizontalBar() const { return horizontalBar_; }
  bool VerticalBar() const { return verticalBar_; }

private:
  UnicodeString text_;
  std::optional<UnicodeString> undoText_;
  bool horizontalBar_ = false;
  bool verticalBar_ = false;
};

class MonthCalendar final : public Peer<native::MonthCalendar> {
public:
  using Peer::Peer;
  void SetDate(int year, int month, int day) override { year_ = year, month_ = month, day_ = day; }
  int Year() const { return year_; }
  int Month() const { return month_; }
  int Day() const { return day_; }

private:
  int year_ = 0, month_ = 0, day_ = 0;
};

struct ErrorBox {
  UnicodeString Caption;
  UnicodeString Text;
  native::Form* Owner;
};

// The state of the fake platform; Reset() before each test.
struct Platform {
  int screenDpi = 96;
  native::ShowState launchState = native::ShowState::Normal;
  int todayYear = 2026, todayMonth = 12, todayDay = 15;
  // Run by RunMessageLoop, one step per pass, until the quit request is taken.
  std::vector<std::function<void(native::LoopEvents&)>> loopSteps;
  bool quitPosted = false;
  bool loopRan = false;
  std::vector<ErrorBox> errorBoxes;
  // A memo refuses a longer text (EInvalidOperation), as a control that cannot take it does.
  std::size_t memoMaxLength = static_cast<std::size_t>(-1);
  Window* focused = nullptr;
};

Platform& State();
void Reset();

// The peer behind a portable control, seen as the fake class.
template <class T>
T& PeerOf(native::Window& window) {
  return dynamic_cast<T&>(window);
}

template <class Base>
void Peer<Base>::SetFocus() {
  State().focused = this;
}

}  // namespace noruteka::fake

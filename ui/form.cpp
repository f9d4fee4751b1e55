// TForm: construction, scaling, layout, the focus and key decisions, and the close sequence.
#include "ui/form.h"

#include "ui/application.h"
#include "ui/button.h"
#include "ui/error_boundary.h"
#include "ui/focus.h"
#include "ui/scaling.h"

namespace noruteka {

// Receives the native form's events and hands each to the form; nothing escapes into the backend.
class TForm::NativeSink final : public native::FormEvents {
public:
  explicit NativeSink(TForm& form) noexcept : form_(form) {}

  void NativeFocusGained() noexcept override {}
  bool NativeKey(native::Key key, native::ShiftState shift) noexcept override {
    // The form passes itself as the control, so the key is decided as on a control that is not a
    // button. A failed decision, or a key arriving during destruction, counts as used, so the
    // native form never sees it.
    return Guard([&] { return form_.DialogKey(form_, key, shift); }, true);
  }
  void NativeCloseRequest() noexcept override {
    Guard(
        [&] {
          // An error escaping Close, including one thrown by OnClose, is handed to ReportingErrors
          // instead of reaching the backend.
          form_.Close();
          return true;
        },
        true);
  }
  void NativeResized(TSize clientSize) noexcept override {
    Guard(
        [&] {
          form_.Resized(clientSize);
          return true;
        },
        true);
  }
  void NativeActivated() noexcept override {
    Guard(
        [&] {
          form_.Activated();
          return true;
        },
        true);
  }

private:
  // Events that arrive while the form is being destroyed are dropped.
  template <class F>
  bool Guard(F&& work, bool onError) noexcept {
    // While the form is being destroyed the work never runs, and onError is returned as its
    // result.
    return form_.destroying_ ? onError : ReportingErrors(std::forward<F>(work), onError);
  }

  TForm& form_;
};

// sink_ is declared before nativeForm_, so it already exists when CreateForm receives it.
TForm::TForm() : TWinControl(nullptr), sink_(std::make_unique<NativeSink>(*this)) {
  auto native = native::CreateForm(*sink_);
  nativeForm_ = native.get();
  AttachNative(std::move(native));
  // The form stays hidden until Show.
  TWinControl::SetVisible(false);
}

TForm::~TForm() {
  // Set first, so native events arriving during teardown are dropped by Guard and ControlFocused
  // records no dying control.
  destroying_ = true;
  activeControl_ = nullptr;
  // Children before their parents: the reverse of the order of creation.
  while (!owned_.empty()) owned_.pop_back();
  // Released here in the body, so the native form that was given *sink_ is gone before sink_ is
  // destroyed with the members.
  native_.reset();
}

void TForm::SetCaption(const UnicodeString& caption) {
  caption_ = caption;
  nativeForm_->SetCaption(caption);
}

void TForm::SetClientSize(int width, int height) {
  clientSize_ = TSize{width, height};
  nativeForm_->SetClientSize(clientSize_);
}

TRect TForm::AlignRect() const { return TRect{0, 0, clientSize_.Width, clientSize_.Height}; }

void TForm::ScaleForPPI(int pixelsPerInch) {
  // At the design resolution nothing changes.
  if (pixelsPerInch == kDesignPixelsPerInch) return;
  ownFont_.Height = ScaleValue(ownFont_.Height, pixelsPerInch);
  for (TWinControl* control : TabOrderList(*this)) {
    control->SetBoundsRect(ScaleRect(control->BoundsRect(), pixelsPerInch));
    // A control with ParentFont keeps its own font untouched; the form's own font is scaled above
    // and applied at the end.
    if (!control->ParentFont()) {
      control->ownFont_.Height = ScaleValue(control->ownFont_.Height, pixelsPerInch);
      control->FontChanged();
    }
  }
  SetClientSize(ScaleValue(clientSize_.Width, pixelsPerInch), ScaleValue(clientSize_.Height, pixelsPerInch));
  FontChanged();
}

void TForm::AfterConstruction(int pixelsPerInch) {
  ScaleForPPI(pixelsPerInch);
  // Layout runs on the scaled rectangles, and OnCreate runs only after it.
  Realign();
  if (!OnCreate) return;
  ReportingErrors([&] { OnCreate(this); });
}

void TForm::Show(native::ShowState state) {
  TControl::SetVisible(true);
  nativeForm_->Show(state);
}

void TForm::SelectNext(bool goForward) {
  // With no active control yet, the search starts before the first entry; when no tab stop
  // qualifies, the focus stays where it is.
  if (TWinControl* next = FindNextControl(*this, activeControl_, goForward, true)) next->SetFocus();
}

bool TForm::CloseQuery() { return true; }

void TForm::Close() {
  // closing_ stops a Close that OnClose itself triggers; closed_ makes every later call do
  // nothing.
  if (closed_ || closing_) return;
  if (!CloseQuery()) return;
  closing_ = true;
  TCloseAction action = caHide;
  try {
    if (OnClose) OnClose(this, action);
  } catch (...) {
    // Reset before rethrowing, so a failed OnClose leaves the form able to close again later.
    closing_ = false;
    throw;
  }
  closing_ = false;
  // A cancelled close leaves closed_ false, so a later Close runs the sequence again.
  if (action == caNone) return;
  closed_ = true;
  // The main form stays on screen: the process ends once the loop has taken the quit request.
  if (Application->MainForm() == this) {
    Application->Terminate();
  } else {
    SetVisible(false);
  }
}

void TForm::EndSession() {
  if (OnEndSession) OnEndSession(this);
}

void TForm::ControlFocused(TWinControl& control) noexcept {
  // During destruction activeControl_ stays null.
  if (!destroying_) activeControl_ = &control;
}

bool TForm::DialogKey(TWinControl& control, native::Key key, native::ShiftState shift) {
  // Null for every control that is not a button, the form included.
  auto* button = dynamic_cast<TButton*>(&control);
  switch (key) {
    case native::Key::Tab:
      // Ctrl+Tab and Alt+Tab are left to the control; Shift+Tab goes backward.
      if (shift.Ctrl || shift.Alt) return false;
      SelectNext(!shift.Shift);
      return true;
    case native::Key::Left:
    case native::Key::Up:
    case native::Key::Right:
    case native::Key::Down: {
      // The memo and the calendar use the arrows themselves; a button passes the focus on.
      if (button == nullptr) return false;
      const bool forward = key == native::Key::Right || key == native::Key::Down;
      // The key counts as used even when no sibling can take the focus.
      if (TWinControl* sibling = FindSiblingControl(*button, forward)) sibling->SetFocus();
      return true;
    }
    case native::Key::Enter:
      if (button == nullptr || shift.Shift || shift.Ctrl || shift.Alt) return false;
      button->Click();
      return true;
    case native::Key::Space:
      if (button == nullptr) return false;
      button->Click();
      return true;
    case native::Key::Escape: return false;  // no button is a cancel button
  }
  return false;
}

void TForm::Resized(TSize clientSize) {
  // The native window already has this size, so only the stored size changes before the children
  // are laid out again.
  clientSize_ = clientSize;
  Realign();
}

void TForm::Activated() {
  // On activation the last focused control gets the focus back when it still can; otherwise the
  // first tab stop gets it.
  if (activeControl_ != nullptr && activeControl_->CanFocus()) {
    activeControl_->SetFocus();
  } else {
    SelectNext(true);
  }
}

}  // namespace noruteka

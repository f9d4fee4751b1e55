// TForm: a top-level window that owns its controls, scales them, lays them out and decides the focus.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "ui/control.h"
#include "ui/events.h"
#include "ui/native.h"
#include "ui/unicode_string.h"

namespace noruteka {

// A form owns every control created through CreateControl; they are destroyed with it, children
// before their parents. Until Show the window is hidden. Copy and move are deleted (TObject).
class TForm : public TWinControl {
public:
  TForm();
  ~TForm() override;

  // Creates a control of class T inside parent (this form or one of its controls).
  template <class T>
  T* CreateControl(TWinControl& parent) {
    auto control = std::make_unique<T>(parent);
    T* result = control.get();
    owned_.push_back(std::move(control));
    return result;
  }

  native::Form& NativeForm() const noexcept { return *nativeForm_; }

  const UnicodeString& Caption() const noexcept { return caption_; }
  void SetCaption(const UnicodeString& caption);

  // The client area in device pixels. The designed size is set before AfterConstruction scales it.
  int ClientWidth() const noexcept { return clientSize_.Width; }
  int ClientHeight() const noexcept { return clientSize_.Height; }
  void SetClientSize(int width, int height);
  TRect AlignRect() const override;

  // Ends construction, as the form's loader does once every stored setting is in place:
  // scales the form to the screen's resolution (pixelsPerInch), lays it out, then runs OnCreate.
  // An error escaping OnCreate goes to Application->HandleException and construction goes on.
  void AfterConstruction(int pixelsPerInch);
  // Scales bounds, own font heights and the client size by pixelsPerInch / 96 (nothing at 96).
  void ScaleForPPI(int pixelsPerInch);

  void Show(native::ShowState state = native::ShowState::Normal);

  // The control that holds (or last held) the keyboard focus on this form; null before the first.
  TWinControl* ActiveControl() const noexcept { return activeControl_; }
  // Moves the focus to the next (previous) tab stop after the active control, wrapping.
  void SelectNext(bool goForward);

  // The close sequence: CloseQuery, then OnClose with caHide; unless the action became caNone,
  // closing the main form terminates the application. The window is not hidden. Once the form
  // has closed, a further Close does nothing: the process is already ending.
  void Close();
  virtual bool CloseQuery();
  bool Closed() const noexcept { return closed_; }

  // The desktop session is ending: runs OnEndSession (each error goes to HandleException).
  void EndSession();

  TNotifyEvent OnCreate;
  TCloseEvent OnClose;
  // The desktop session is ending: the form saves its data without closing (the window stays).
  TNotifyEvent OnEndSession;

private:
  friend class TWinControl;
  class NativeSink;

  // The decisions behind ControlEvents, for the control that received the event.
  void ControlFocused(TWinControl& control) noexcept;
  bool DialogKey(TWinControl& control, native::Key key, native::ShiftState shift);
  void Resized(TSize clientSize);
  void Activated();

  std::unique_ptr<NativeSink> sink_;
  native::Form* nativeForm_ = nullptr;
  std::vector<std::unique_ptr<TWinControl>> owned_;
  UnicodeString caption_;
  TSize clientSize_;
  TWinControl* activeControl_ = nullptr;
  bool closing_ = false;
  bool closed_ = false;
  bool destroying_ = false;
};

}  // namespace noruteka

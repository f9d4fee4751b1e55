// TApplication and the global Application: creating the main form, the loop, the error box.
#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "base/errors.h"
#include "base/path_string.h"
#include "ui/form.h"
#include "ui/native.h"
#include "ui/scaling.h"
#include "ui/unicode_string.h"

namespace noruteka {

// One per process. It owns the forms created through CreateForm until DestroyForms (the exit
// sequence) or its own end; the first of them is MainForm.
class TApplication : private native::LoopEvents {
public:
  // The running executable's path as the system reports it is ExeName; the second form takes
  // another (where a test wants the data file).
  TApplication();
  explicit TApplication(PathString exeName);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The platform's one-time start-up hook; nothing is needed here.
  void Initialize() noexcept {}

  // Stored only: the main form carries the program's one taskbar entry whatever it holds (a
  // single top-level window does).
  bool MainFormOnTaskBar = false;

  // Creates a form of class T: stores it in reference, completes its construction (scaling to the
  // screen, layout, OnCreate) and makes it MainForm when it is the first. The window is not shown.
  // If construction throws, reference is null again and the error goes on to the caller.
  template <class T>
  void CreateForm(T*& reference);

  // Shows the main form (in the state the launcher asked for) and runs the loop until the quit
  // request is taken; then Terminated is true.
  void Run();
  // Posts the quit request. Hides and destroys nothing.
  void Terminate();
  bool Terminated() const noexcept { return terminated_; }

  TForm* MainForm() const noexcept { return mainForm_; }
  // The default title, from the executable's file name by the title rule.
  UnicodeString Title() const;
  // The running executable's full path.
  PathString ExeName() const;

  // The report of an error that escaped the handling of one event: an EAbort is dropped, any
  // other error gets the error box (a non-Exception with its what() text), and the loop goes on.
  void HandleException(std::exception_ptr error) noexcept;
  // The modal error box for E: caption Title, the error-box text rule, the error icon, one OK.
  void ShowException(const Exception& error);

  // The exit sequence's first step: destroys the forms, the main form last.
  void DestroyForms() noexcept;

private:
  // native::LoopEvents
  void NativeEndSession() noexcept override;
  void NativeTerminateRequest() noexcept override;
  void NativeDisplayLost() noexcept override;

  void AddForm(std::unique_ptr<TForm> form);

  PathString exeName_;

  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
  bool quitPosted_ = false;
};

// The application object of this process.
extern TApplication* Application;

template <class T>
void TApplication::CreateForm(T*& reference) {
  auto form = std::make_unique<T>();
  reference = form.get();
  try {
    form->AfterConstruction(native::ScreenLogicalDpi());
  } catch (...) {
    reference = nullptr;
    throw;
  }
  AddForm(std::move(form));
}

}  // namespace noruteka

// TApplication: the forms, the loop, the error reports, the end of the session and the loss of the display.
#include "ui/application.h"

#include <utility>

#include "base/executable_path.h"
#include "text/path_message.h"
#include "ui/error_boundary.h"
#include "ui/error_text.h"

namespace noruteka {
namespace {

TApplication theApplication;

}  // namespace

TApplication* Application = &theApplication;

TApplication::TApplication() : TApplication(ExecutablePath()) {}

TApplication::TApplication(PathString exeName) : exeName_(std::move(exeName)) {}

TApplication::~TApplication() { DestroyForms(); }

void TApplication::AddForm(std::unique_ptr<TForm> form) {
  if (mainForm_ == nullptr) mainForm_ = form.get();
  forms_.push_back(std::move(form));
}

void TApplication::Run() {
  if (mainForm_ != nullptr) mainForm_->Show(native::LaunchShowState());
  native::RunMessageLoop(*this);
  terminated_ = true;
}

void TApplication::Terminate() {
  if (quitPosted_) return;
  quitPosted_ = true;
  native::PostQuit();
}

UnicodeString TApplication::Title() const { return TitleFromExeName(PathForMessage(ExeName()), &native::LowerCase); }

PathString TApplication::ExeName() const { return exeName_; }

void TApplication::HandleException(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const EAbort&) {
  } catch (const Exception& exception) {
    try {
      ShowException(exception);
    } catch (...) {
    }
  } catch (const std::exception& exception) {
    try {
      ShowException(Exception(Utf8ToUnicode(exception.what())));
    } catch (...) {
    }
  } catch (...) {
    try {
      ShowException(Exception(UnicodeString()));
    } catch (...) {
    }
  }
}

void TApplication::ShowException(const Exception& error) {
  native::Form* owner = nullptr;
  for (const auto& form : forms_) {
    if (form->NativeForm().Active()) owner = &form->NativeForm();
  }
  native::ShowErrorBox(Title(), ErrorBoxText(error), owner);
}

void TApplication::DestroyForms() noexcept {
  mainForm_ = nullptr;
  while (!forms_.empty()) forms_.pop_back();
}

void TApplication::NativeEndSession() noexcept {
  ReportingErrors([&] {
    if (mainForm_ != nullptr) mainForm_->EndSession();
  });
}

void TApplication::NativeTerminateRequest() noexcept {
  ReportingErrors([&] {
    if (mainForm_ != nullptr && !mainForm_->Closed()) {
      mainForm_->Close();
    } else {
      Terminate();
    }
  });
}

// The main form closes as the user would close it, which saves the memo; its window stays as it is.
void TApplication::NativeDisplayLost() noexcept {
  try {
    if (mainForm_ != nullptr) mainForm_->Close();
  } catch (...) {
    // No error box: with the display gone there is nowhere to show one.
  }
}

}  // namespace noruteka

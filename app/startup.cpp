// The start-up sequence: the guarded block, the error box for what escapes it, exit code 0.
#include "app/startup.h"

#include "base/errors.h"
#include "mainwindow/unit1.h"
#include "ui/application.h"

namespace noruteka {

void CreateMainForm() { Application->CreateForm(Form1); }

int RunApplication(void (*createForms)()) noexcept {
  try {
    try {
      Application->Initialize();
      Application->MainFormOnTaskBar = true;
      createForms();
      Application->Run();
    } catch (const Exception& error) {
      Application->ShowException(error);
    } catch (...) {
      Application->ShowException(Exception(u""));
    }
  } catch (...) {
    // The error box itself failed (out of memory): there is nobody left to tell.
  }
  Application->DestroyForms();
  Form1 = nullptr;
  return 0;
}

}  // namespace noruteka

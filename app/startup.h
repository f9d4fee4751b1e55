// The program's start-up sequence, shared by the entry function of every platform.
#pragma once

namespace noruteka {

// Creates the main window: Application->CreateForm(Form1).
void CreateMainForm();

// The guarded start-up block: Initialize, MainFormOnTaskBar, createForms, Run. An Exception that
// escapes is shown in the error box; any other error as a box with no text. Then the forms are
// destroyed (the exit sequence's first step). Always returns 0, the program's exit code.
int RunApplication(void (*createForms)()) noexcept;

}  // namespace noruteka

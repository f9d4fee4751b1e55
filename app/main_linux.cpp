// The Linux entry function: the Qt session, then the program's start-up sequence.
#include "app/startup.h"
#include "ui/qt/qt_session.h"

int main(int /*argc*/, char** argv) {
  // Qt gets the program's name only: the program reads no arguments.
  noruteka::qt::QtSession session(argv[0]);
  return noruteka::RunApplication(&noruteka::CreateMainForm);
}

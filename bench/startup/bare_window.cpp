// The start-up floor: the least a Qt Widgets program does to show a window of the main form's client size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  // The main form's designed client size at 96 dpi, filled with the window colour.
  window.resize(604, 389);
  window.setBackgroundRole(QPalette::Window);
  window.setAutoFillBackground(true);
  window.show();
  return application.exec();
}

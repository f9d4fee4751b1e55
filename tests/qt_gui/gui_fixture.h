// The fixture of the widget tests: the Qt session, a fresh application object, the main window.
#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "mainwindow/unit1.h"
#include "testkit/ui_application.h"
#include "ui/application.h"
#include "ui/qt/qt_peer.h"
#include "ui/qt/qt_session.h"

namespace noruteka {

// The Qt session of the test program: made on first use, ended before the program exits
// (a QApplication must not outlive main).
qt::QtSession& Session();

class Form1Gui : public ::testing::Test {
protected:
  Form1Gui() { Session(); }
  ~Form1Gui() override { Form1 = nullptr; }

  // Creates the main window as the program does and shows it, active.
  TForm1& CreateAndShow() {
    Application->CreateForm(Form1);
    Form1->Show();
    QWidget* window = Widget(Form1);
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    return *Form1;
  }

  static QWidget* Widget(TWinControl* control) { return qt::WidgetOf(control->NativeWindow()); }
  static QWindow* Handle() { return Widget(Form1)->windowHandle(); }

  // Runs Application->Run() with work queued in the loop; fails and stops after 10 seconds.
  void RunWith(std::function<void()> work) {
    QTimer::singleShot(0, std::move(work));
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
      ADD_FAILURE() << "the loop did not end";
      QCoreApplication::exit(1);
    });
    watchdog.start(10000);
    Application->Run();
  }

  std::filesystem::path DataFile() const { return dir_.Path() / "test.txt"; }

  TempDir dir_;
  ScopedApplication application_{dir_.Path()};
};

}  // namespace noruteka

// The QApplication of one run, with Tahoma loaded and the program's icon.
#include "ui/qt/qt_session.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>

namespace noruteka::qt {

QtSession::QtSession(const char* programName) : argv_{const_cast<char*>(programName), nullptr} {
  application_ = std::make_unique<QApplication>(argc_, argv_);
  QGuiApplication::setDesktopFileName(QStringLiteral("noruteka"));
  // The program ends when its main form closes, never because a window went away.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  for (const char* file : kTahomaFiles) {
    if (QFile::exists(QString::fromLocal8Bit(file))) QFontDatabase::addApplicationFont(QString::fromLocal8Bit(file));
  }
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/noruteka/noruteka.png")));
}

QtSession::~QtSession() = default;

}  // namespace noruteka::qt

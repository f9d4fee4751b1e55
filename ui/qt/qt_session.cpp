// The QApplication of one run, with Tahoma loaded, the program's icon and the toolkit's translations.
#include "ui/qt/qt_session.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace noruteka::qt {

QtSession::QtSession(const char* programName) : argv_{const_cast<char*>(programName), nullptr} {
  application_ = std::make_unique<QApplication>(argc_, argv_);
  // The desktop entry's name: on Wayland the window's app id, by which a desktop finds its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.noruteka"));
  // The program ends when its main form closes, never because a window went away.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  for (const char* file : kTahomaFiles) {
    if (QFile::exists(QString::fromLocal8Bit(file))) QFontDatabase::addApplicationFont(QString::fromLocal8Bit(file));
  }
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/noruteka/noruteka.png")));
  // The words the toolkit draws itself (the memo's menu, the error box's button) follow the
  // user's language; without a translation for it they stay in English.
  toolkitWords_ = std::make_unique<QTranslator>();
  if (toolkitWords_->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(toolkitWords_.get());
  }
}

QtSession::~QtSession() = default;

}  // namespace noruteka::qt

// Renders the month calendar at the window's designed size with an 11-pixel font into a PNG, for a look.
#include <cstdio>

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QString>

#include "tests/qt_calendar/stopped_clock.h"
#include "ui/qt/calendar/month_calendar_widget.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The output path in argv[1] is required; without it the program prints its usage and exits with
  // 2, before touching fonts or the widget.
  if (argc < 2) {
    std::fprintf(stderr, "usage: calendar_preview out.png [locale] [width height [zoom]]\n");
    return 2;
  }
  if (argc >= 3) QLocale::setDefault(QLocale(QString::fromLocal8Bit(argv[2])));
  // Width and height are read only when both are given (argc >= 5), so a lone width is ignored;
  // otherwise 602 x 166 is used.
  const int width = argc >= 5 ? QString::fromLocal8Bit(argv[3]).toInt() : 602;
  const int height = argc >= 5 ? QString::fromLocal8Bit(argv[4]).toInt() : 166;

  QFont font;
  // If the regular Tahoma face cannot be loaded, the font keeps the default family and only its
  // 11-pixel size is set; the bold face is registered on its own.
  const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"));
  if (id >= 0) font.setFamilies(QFontDatabase::applicationFontFamilies(id));
  font.setPixelSize(11);

  noruteka::qt::MonthCalendarWidget calendar;
  calendar.setFont(font);
  calendar.resize(width, height);
  calendar.setClock(noruteka::qt::ClockStoppedOn(QDate(2026, 12, 15)));
  calendar.setSelectedDate(QDate(2026, 12, 15));
  const int zoom = argc >= 6 ? QString::fromLocal8Bit(argv[5]).toInt() : 1;
  QImage image = calendar.grab().toImage();
  // scaled() repeats pixels by default, so zoom 3 turns a 602 x 166 grab into 1806 x 498; a zoom
  // of 1 or below keeps the grab as it is.
  if (zoom > 1) image = image.scaled(image.size() * zoom);
  // Exit code 1 when the image cannot be written, for example to an unwritable path or a format
  // QImage does not know.
  if (!image.save(QString::fromLocal8Bit(argv[1]))) return 1;
  std::printf("%d months, one month needs %d x %d\n", calendar.visibleMonthCount(), calendar.monthSizeHint().width(),
              calendar.monthSizeHint().height());
  return 0;
}

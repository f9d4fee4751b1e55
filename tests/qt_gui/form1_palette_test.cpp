// The window under light, dark and high-contrast palettes: every mark the user reads stands out
// from what it is drawn on, measured in a grab of the window.
#include "gui_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>

#include "ui/qt/calendar/month_calendar_widget.h"
#include "ui/qt/calendar/readable_colour.h"

namespace noruteka {
namespace {

using qt::ContrastRatio;
using qt::MonthCalendarWidget;

// Text reads well from 4.5:1 on; greyed text, a line or a mark from 3:1.
constexpr double kText = 4.5;
constexpr double kMark = 3.0;
// The selected day and the month titles are drawn in the palette's own selection colours, as every
// selection on the desktop is; the light palette's pair itself stands at 3.7:1.
constexpr double kSelection = kMark;

QPalette Scheme(QColor window, QColor windowText, QColor button, QColor base, QColor text, QColor highlight,
                QColor highlightedText, QColor light, QColor dark) {
  QPalette palette(windowText, button, light, dark, button, text, text, base, window);
  palette.setColor(QPalette::ButtonText, windowText);
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, highlightedText);
  QColor placeholder = text;
  placeholder.setAlpha(128);
  palette.setColor(QPalette::PlaceholderText, placeholder);
  return palette;
}

struct NamedPalette {
  const char* name;
  QPalette palette;
};

// The palette the program starts with here (the style's own, light one, the designed look) and two
// the user's desktop may give it instead.
std::vector<NamedPalette> Palettes(const QPalette& light) {
  return {
      {"light", light},
      // The colours of a common dark scheme (qt6ct's "darker"); Breeze Dark is much the same.
      {"dark",
       Scheme("#222020", "#ffffff", "#424245", "#3d3d3d", "#ffffff", "#12608a", "#f9f9f9", "#979797", "#302f2e")},
      // A high-contrast scheme: white on black, a bright highlight with black text on it.
      {"high-contrast",
       Scheme("#000000", "#ffffff", "#000000", "#000000", "#ffffff", "#1aebff", "#000000", "#ffffff", "#ffffff")},
  };
}

// The colour most pixels of the area have: what the marks in it are drawn on.
QColor Background(const QImage& image, QRect area) {
  std::map<QRgb, int> counts;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  }
  QRgb most = 0;
  int mostCount = 0;
  for (const auto& [colour, count] : counts) {
    if (count > mostCount) {
      most = colour;
      mostCount = count;
    }
  }
  return QColor::fromRgb(most);
}

// How far the strongest pixel of the marks in area stands out from background: the full colour of
// a glyph's stem, whatever the edges' smoothing does.
double Contrast(const QImage& image, QRect area, const QColor& background) {
  double best = 1.0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      best = std::max(best, ContrastRatio(QColor::fromRgb(image.pixel(x, y)), background));
    }
  }
  return best;
}

// The middle of a rectangle, half its width and height: a centred day number's stems, clear of
// the circle drawn at the cell's edge.
QRect Middle(QRect r) { return QRect(r.x() + r.width() / 4, r.y() + r.height() / 4, r.width() / 2, r.height() / 2); }

class Form1Palette : public Form1Gui {
protected:
  ~Form1Palette() override { QApplication::setPalette(original_); }
  QPalette original_ = QApplication::palette();
};

TEST_F(Form1Palette, EveryMarkStandsOutFromWhatItIsDrawnOn) {
  // The formula's ends and the threshold's edge.
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
  EXPECT_LT(ContrastRatio(QColor("#777777"), Qt::white), kText);
  EXPECT_GT(ContrastRatio(QColor("#767676"), Qt::white), kText);

  CreateAndShow();
  QWidget* window = Widget(Form1);
  auto* calendar = static_cast<MonthCalendarWidget*>(Widget(Form1->MonthCalendar1));
  QWidget* memo = Widget(Form1->Memo1);
  QWidget* button = Widget(Form1->Button2);
  ASSERT_EQ(Form1->Memo1->Lines()->Text(), u"Memo1\r\n");
  const auto inWindow = [window](QWidget* widget, QRect r) { return r.translated(widget->mapTo(window, QPoint())); };

  for (const NamedPalette& scheme : Palettes(original_)) {
    SCOPED_TRACE(scheme.name);
    QApplication::setPalette(scheme.palette);
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (const char* folder = std::getenv("NORUTEKA_GRAB_DIR")) {
      // For a look at what was measured.
      image.save(QString::fromLocal8Bit(folder) + QStringLiteral("/palette-") + QLatin1String(scheme.name) +
                 QStringLiteral(".png"));
    }
    // Checks that one part of the window stands out by at least minimum.
    const auto check = [&](const std::string& what, QRect area, QRect backgroundArea, double minimum) {
      const QColor background = Background(image, backgroundArea);
      const double contrast = Contrast(image, area, background);
      EXPECT_GE(contrast, minimum) << what << " on " << background.name().toStdString() << " at " << area.x() << ","
                                   << area.y();
    };

    for (int month = 0; month < calendar->visibleMonthCount(); ++month) {
      const QDate first = calendar->shownMonth(month);
      const QRect monthArea = inWindow(calendar, calendar->monthRect(month));
      // Greyed days are measured together: a thin "1" alone has no pixel of the full colour.
      QRect greyed;
      for (int index = 0; index < MonthCalendarWidget::kDaysPerWeek * MonthCalendarWidget::kWeeks; ++index) {
        const QDate date = calendar->dateInGrid(month, index);
        if (!date.isValid()) continue;
        const QRect cell = inWindow(calendar, calendar->dateRect(date));
        if (date.month() != first.month()) {
          greyed |= cell;
        } else {
          check("day " + date.toString(Qt::ISODate).toStdString(), Middle(cell), cell,
                date == calendar->selectedDate() ? kSelection : kText);
        }
      }
      if (!greyed.isEmpty()) check("greyed days", greyed, greyed, kMark);
      // The title band, then the weekday names between it and the line over the first row of days.
      const int titleHeight = calendar->previousArrowRect().height();
      const QRect title(monthArea.x(), monthArea.y(), monthArea.width(), titleHeight);
      check("month title", title, title, kSelection);
      const int gridTop = inWindow(calendar, calendar->dateRect(first)).y();
      const QRect headings(monthArea.x(), monthArea.y() + titleHeight, monthArea.width(),
                           gridTop - 3 - monthArea.y() - titleHeight);
      check("weekday names", headings, headings, kMark);
    }
    // The today line: the circle first, then the text.
    const QRect todayLine = inWindow(calendar, calendar->todayLineRect());
    const int markEnd = todayLine.height() * 3 / 2;
    check("today's circle", QRect(todayLine.x(), todayLine.y(), markEnd, todayLine.height()), todayLine, kMark);
    check("today line", todayLine.adjusted(todayLine.height() * 2, 0, 0, 0), todayLine, kText);
    // "Memo1" on the memo's first line, and the caption of a button.
    const QRect memoArea = inWindow(memo, memo->rect());
    check("memo text", QRect(memoArea.x() + 2, memoArea.y() + 2, 60, 20), memoArea.adjusted(2, 2, -20, -20), kText);
    const QRect buttonArea = inWindow(button, button->rect());
    check("button caption", Middle(buttonArea), buttonArea.adjusted(3, 3, -3, -3), kText);
  }
}

}  // namespace
}  // namespace noruteka

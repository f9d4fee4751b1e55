// The calendar's words for dates: a locale's long date pattern split into fields, and the month titles
// and full day names built from it.
#include "ui/qt/calendar/calendar_dates.h"

#include <algorithm>

namespace noruteka::qt {
namespace {

// The text glued to a field, such as "年" after a year or "." after a Hungarian year; none when
// the literal starts with a blank. Commas belong to the day that is left out.
QString SuffixAfter(const std::vector<DatePatternPiece>& pieces, size_t field) {
  if (field + 1 >= pieces.size() || !pieces[field + 1].field.isNull()) return {};
  const QString& text = pieces[field + 1].text;
  qsizetype end = 0;
  while (end < text.size() && !text[end].isSpace()) ++end;
  QString suffix = text.left(end);
  while (!suffix.isEmpty() && (suffix.back() == u',' || suffix.back() == u';' || suffix.back() == u'\u060c')) {
    suffix.chop(1);
  }
  return suffix;
}

}  // namespace

std::vector<DatePatternPiece> SplitDatePattern(const QString& pattern) {
  std::vector<DatePatternPiece> pieces;
  auto addLiteral = [&pieces](const QString& text) {
    if (text.isEmpty()) return;
    if (!pieces.empty() && pieces.back().field.isNull()) {
      pieces.back().text += text;
    } else {
      pieces.push_back({QChar(), 0, text});
    }
  };
  for (qsizetype i = 0; i < pattern.size();) {
    const QChar c = pattern[i];
    if (c == u'\'') {
      // A quoted literal; two quotes stand for one.
      QString text;
      qsizetype j = i + 1;
      for (; j < pattern.size(); ++j) {
        if (pattern[j] == u'\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
            text += u'\'';
            ++j;
          } else {
            break;
          }
        } else {
          text += pattern[j];
        }
      }
      if (j == i + 1 && j < pattern.size()) text = QStringLiteral("'");
      addLiteral(text);
      i = j + 1;
    } else if (c == u'y' || c == u'M' || c == u'd') {
      qsizetype j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      pieces.push_back({c, static_cast<int>(j - i), {}});
      i = j;
    } else {
      addLiteral(QString(c));
      ++i;
    }
  }
  return pieces;
}

QString FullDateName(QDate date, const QLocale& locale) {
  if (!date.isValid()) return {};
  // The long format without its weekday ("dddd" or "ddd"), and without the separators that go with it: those
  // after it ("dddd, MMMM d, yyyy"), or those before it when it comes last ("yyyy년 M월 d일 dddd"); a suffix
  // such as the "日" of "yyyy年M月d日dddd" belongs to the day and stays.
  std::vector<DatePatternPiece> pieces = SplitDatePattern(locale.dateFormat(QLocale::LongFormat));
  auto isSeparator = [](QChar c) { return c.isSpace() || c == u',' || c == u'\u060c' || c == u'\uff0c'; };
  auto onlySeparators = [&isSeparator](const QString& text) {
    return std::all_of(text.begin(), text.end(), isSeparator);
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].field != u'd' || pieces[i].length < 3) continue;
    size_t from = i;
    size_t to = i + 1;
    if (to < pieces.size() && pieces[to].field.isNull()) {
      ++to;
    } else if (from > 0 && pieces[from - 1].field.isNull() && onlySeparators(pieces[from - 1].text)) {
      --from;
    }
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(from), pieces.begin() + static_cast<std::ptrdiff_t>(to));
    break;
  }
  QString format;
  for (const DatePatternPiece& piece : pieces) {
    if (piece.field.isNull()) {
      QString quoted = piece.text;
      quoted.replace(u'\'', QStringLiteral("''"));
      format += u'\'' + quoted + u'\'';
    } else {
      format += QString(piece.length, piece.field);
    }
  }
  return locale.toString(date, format).trimmed();
}

QString MonthTitle(QDate month, const QLocale& locale) {
  if (!month.isValid()) return {};
  const std::vector<DatePatternPiece> pieces = SplitDatePattern(locale.dateFormat(QLocale::LongFormat));
  size_t yearPiece = pieces.size();
  size_t monthPiece = pieces.size();
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].field == u'y' && yearPiece == pieces.size()) yearPiece = i;
    if (pieces[i].field == u'M' && monthPiece == pieces.size()) monthPiece = i;
  }
  const QString yearText = locale.toString(month, QStringLiteral("yyyy"));
  if (yearPiece == pieces.size() || monthPiece == pieces.size()) {
    return locale.standaloneMonthName(month.month(), QLocale::LongFormat) + u' ' + yearText;
  }

  const int monthLength = pieces[monthPiece].length;
  QString monthText;
  if (monthLength >= 4) {
    monthText = locale.standaloneMonthName(month.month(), QLocale::LongFormat);
  } else if (monthLength == 3) {
    monthText = locale.standaloneMonthName(month.month(), QLocale::ShortFormat);
  } else {
    monthText = locale.toString(month, monthLength == 2 ? QStringLiteral("MM") : QStringLiteral("M"));
  }
  const QString yearPart = yearText + SuffixAfter(pieces, yearPiece);
  const QString monthPart = monthText + SuffixAfter(pieces, monthPiece);

  // "2026年12月" is written without a blank; "December 2026" and "2026년 12월" with one.
  const size_t first = std::min(yearPiece, monthPiece);
  const bool glued =
      !SuffixAfter(pieces, first).isEmpty() && first + 1 < pieces.size() && pieces[first + 1].field.isNull() &&
      std::none_of(pieces[first + 1].text.begin(), pieces[first + 1].text.end(), [](QChar c) { return c.isSpace(); });
  const QString joiner = glued ? QString() : QStringLiteral(" ");
  return yearPiece < monthPiece ? yearPart + joiner + monthPart : monthPart + joiner + yearPart;
}

}  // namespace noruteka::qt

// Conversions between the widget layer's types and Qt's, for the Qt backend's own files.
#pragma once

#include <QRect>
#include <QString>

#include "ui/geometry.h"
#include "ui/unicode_string.h"

namespace noruteka::qt {

inline QString QStringFromUnicode(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline UnicodeString UnicodeFromQString(const QString& text) {
  return UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

inline QRect QRectFromTRect(const TRect& rect) { return QRect(rect.Left, rect.Top, rect.Width(), rect.Height()); }

}  // namespace noruteka::qt

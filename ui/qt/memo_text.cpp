// Exact conversion between the memo's CR LF text and the editor's paragraphs.
#include "ui/qt/memo_text.h"

#include <limits>

#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>

#include "storage/errors.h"

namespace noruteka::qt {

UnicodeString MemoTextOf(const QPlainTextEdit& editor) {
  // The raw text separates paragraphs by U+2029 and keeps every other character as it is
  // (toPlainText would also turn no-break spaces into spaces).
  const QString raw = editor.document()->toRawText();
  const auto* units = reinterpret_cast<const char16_t*>(raw.utf16());
  const qsizetype size = raw.size();
  qsizetype breaks = 0;
  for (qsizetype i = 0; i < size; ++i) breaks += units[i] == u'\u2029';
  UnicodeString text;
  text.resize(static_cast<std::size_t>(size + breaks));
  char16_t* out = text.data();
  for (qsizetype i = 0; i < size; ++i) {
    if (units[i] == u'\u2029') {
      *out++ = u'\r';
      *out++ = u'\n';
    } else {
      *out++ = units[i];
    }
  }
  return text;
}

bool MemoHoldsExactly(std::u16string_view text) noexcept {
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char16_t unit = text[i];
    if (unit > u'\r' && unit < u'\u2029') continue;  // the common case, decided at once
    if (unit == u'\r') {
      if (i + 1 < size && text[i + 1] == u'\n') {
        ++i;
        continue;
      }
      return false;
    }
    if (unit == u'\n' || unit == u'\u2029' || unit == u'\uFDD0' || unit == u'\uFDD1') return false;
  }
  return true;
}

void SetMemoText(QPlainTextEdit& editor, UnicodeString text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
    throw EInvalidOperation(u"Text too long for the memo");
  }
  {
    // The editor reads the text in place: the document copies the characters into its own
    // buffer as it splits them into paragraphs (a CR LF is one break), so the text is needed
    // only during the call. A large memo is thus neither copied once more nor held twice.
    const QString view = QString::fromRawData(reinterpret_cast<const QChar*>(text.data()),
                                              static_cast<qsizetype>(text.size()));
    editor.setPlainText(view);
  }
  UnicodeString().swap(text);
}

}  // namespace noruteka::qt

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

void SetMemoText(QPlainTextEdit& editor, UnicodeString text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
    throw EInvalidOperation(u"Text too long for the memo");
  }
  // The editor takes LF as the paragraph break; a CR LF becomes one LF.
  QString plain;
  plain.resize(static_cast<qsizetype>(text.size()));
  auto* out = reinterpret_cast<char16_t*>(plain.data());
  const char16_t* const start = out;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == u'\r' && i + 1 < size && text[i + 1] == u'\n') continue;
    *out++ = text[i];
  }
  plain.truncate(out - start);
  UnicodeString().swap(text);
  editor.setPlainText(plain);
}

}  // namespace noruteka::qt

// The large-memo floor: test.txt beside the executable, decoded by Qt (or by iconv from the locale's
// character set when it has no mark), in a bare QPlainTextEdit.
#include <string>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace {

// The character set of the user's locale, read from the environment as the program reads it.
std::string LocaleCharset() {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "UTF-8";
  const std::string name = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return name;
}

// Bytes without a mark, through iconv to UTF-16 in one call (the floor need not be lenient).
QString DecodeCodePage(const QByteArray& bytes) {
  const iconv_t converter = iconv_open("UTF-16LE", LocaleCharset().c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return QString::fromUtf8(bytes);
  QString text(bytes.size(), QChar(0));
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = static_cast<std::size_t>(bytes.size());
  char* out = reinterpret_cast<char*>(text.data());
  std::size_t outLeft = static_cast<std::size_t>(text.size()) * 2;
  iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  text.truncate(text.size() - static_cast<qsizetype>(outLeft / 2));
  return text;
}

QString Decode(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
  if (bytes.startsWith("\xFF\xFE")) {
    return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  }
  return DecodeCodePage(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(604, 389);
  // The editor where the main form has its memo, with the same pixel height and no wrapping, so the
  // same probe rectangle sees the same first line in both programs.
  auto* editor = new QPlainTextEdit(&window);
  editor->setGeometry(0, 168, 604, 180);
  QFont font = editor->font();
  font.setPixelSize(16);
  editor->setFont(font);
  editor->setLineWrapMode(QPlainTextEdit::NoWrap);
  editor->setFocusPolicy(Qt::NoFocus);

  QString text;
  {
    // The file's bytes are gone before the editor takes the text.
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/test.txt"));
    if (file.open(QIODevice::ReadOnly)) text = Decode(file.readAll());
  }
  editor->setPlainText(text);
  text.clear();
  window.show();
  return application.exec();
}

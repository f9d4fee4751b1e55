// The large-memo floor: test.txt beside the executable, decoded by Qt, in a bare QPlainTextEdit.
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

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
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = file.readAll();
      const bool marked = bytes.startsWith("\xEF\xBB\xBF");
      text = QString::fromUtf8(QByteArrayView(bytes).sliced(marked ? 3 : 0));
    }
  }
  editor->setPlainText(text);
  text.clear();
  window.show();
  return application.exec();
}

// The widget alone: test.txt beside the executable, its UTF-8 after the mark put straight into the
// memo's editor (the same Scintilla set-up, font, size and scroll bars as the main form's memo), in
// a bare window, with no recovery log, no change notice to assistive tools and no main form.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QWidget>

#include "ui/qt/memo/memo_editor.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(604, 389);
  auto* editor = new noruteka::qt::MemoEditor(&window);
  editor->setGeometry(0, 168, 604, 180);
  editor->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(16);
  editor->setFont(font);
  editor->SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, 1l);
  editor->SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, 1l);
  editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  editor->SetWrapping(false);
  {
    // The file's bytes are gone once the editor holds the text.
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/test.txt"));
    if (file.open(QIODevice::ReadOnly)) {
      QByteArray bytes = file.readAll();
      if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
      const auto replacement = editor->BeginReplace(static_cast<std::uint64_t>(file.size()));
      replacement->Append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      replacement->Commit();
    }
  }
  window.show();
  return application.exec();
}

// The memo's accessible interface: text, caret, selection and edits in UTF-16 offsets, without a walk of the text.
#include "ui/qt/memo/memo_accessible.h"

#include <algorithm>
#include <string>

#include <QAccessibleWidget>
#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>

#include "ui/qt/memo/memo_editor.h"

namespace noruteka::qt {
namespace {

using Sci = QsciScintillaBase;

long Send(const MemoEditor& editor, unsigned int message, long wParam = 0, long lParam = 0) {
  return editor.SendScintilla(message, static_cast<unsigned long>(wParam), lParam);
}

// The document keeps, per line, where the line starts in UTF-16 code units once asked to (each
// new document anew); with it, an offset and a position convert in logarithmic time.
void EnsureLineIndex(const MemoEditor& editor) {
  if ((Send(editor, Sci::SCI_GETLINECHARACTERINDEX) & Sci::SC_LINECHARACTERINDEX_UTF16) == 0) {
    Send(editor, Sci::SCI_ALLOCATELINECHARACTERINDEX, Sci::SC_LINECHARACTERINDEX_UTF16);
  }
}

// The UTF-16 offset in the memo's text of a position in the document.
int OffsetInText(const MemoEditor& editor, long position) {
  EnsureLineIndex(editor);
  const long line = Send(editor, Sci::SCI_LINEFROMPOSITION, position);
  const long lineOffset = Send(editor, Sci::SCI_INDEXPOSITIONFROMLINE, line, Sci::SC_LINECHARACTERINDEX_UTF16);
  const long lineStart = Send(editor, Sci::SCI_POSITIONFROMLINE, line);
  return static_cast<int>(lineOffset + Send(editor, Sci::SCI_COUNTCODEUNITS, lineStart, position));
}

// The position in the document of a UTF-16 offset, clamped to the text.
long PositionInText(const MemoEditor& editor, int offset) {
  EnsureLineIndex(editor);
  const long length = Send(editor, Sci::SCI_GETLENGTH);
  if (offset <= 0) return 0;
  const long line = Send(editor, Sci::SCI_LINEFROMINDEXPOSITION, offset, Sci::SC_LINECHARACTERINDEX_UTF16);
  const long lineOffset = Send(editor, Sci::SCI_INDEXPOSITIONFROMLINE, line, Sci::SC_LINECHARACTERINDEX_UTF16);
  const long lineStart = Send(editor, Sci::SCI_POSITIONFROMLINE, line);
  const long position = Send(editor, Sci::SCI_POSITIONRELATIVECODEUNITS, lineStart, offset - lineOffset);
  // Past the end the editor answers 0.
  return position <= 0 && offset > lineOffset ? length : std::min(position, length);
}

class MemoAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
  explicit MemoAccessible(MemoEditor* editor) : QAccessibleWidget(editor, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      const QString name = QAccessibleWidget::text(kind);
      return name.isEmpty() ? QStringLiteral("Memo") : name;
    }
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }

  // ---- QAccessibleTextInterface -------------------------------------------------------------
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || Send(Sci::SCI_GETSELECTIONEMPTY) != 0) return;
    *startOffset = OffsetOf(Send(Sci::SCI_GETSELECTIONSTART));
    *endOffset = OffsetOf(Send(Sci::SCI_GETSELECTIONEND));
  }
  int selectionCount() const override { return Send(Sci::SCI_GETSELECTIONEMPTY) != 0 ? 0 : 1; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override {
    if (selectionIndex == 0) Send(Sci::SCI_SETEMPTYSELECTION, Send(Sci::SCI_GETCURRENTPOS));
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override {
    if (selectionIndex == 0) Send(Sci::SCI_SETSEL, PositionOf(startOffset), PositionOf(endOffset));
  }
  int cursorPosition() const override { return OffsetOf(Send(Sci::SCI_GETCURRENTPOS)); }
  void setCursorPosition(int offset) override { Send(Sci::SCI_GOTOPOS, PositionOf(offset)); }
  QString text(int startOffset, int endOffset) const override {
    const long start = PositionOf(startOffset);
    const long end = PositionOf(endOffset);
    if (end <= start) return QString();
    const auto* bytes = reinterpret_cast<const char*>(Send(Sci::SCI_GETRANGEPOINTER, start, end - start));
    return QString::fromUtf8(bytes, end - start);
  }
  int characterCount() const override { return OffsetOf(Send(Sci::SCI_GETLENGTH)); }
  QRect characterRect(int offset) const override {
    const long position = PositionOf(offset);
    const QPoint topLeft(static_cast<int>(Send(Sci::SCI_POINTXFROMPOSITION, 0, position)),
                         static_cast<int>(Send(Sci::SCI_POINTYFROMPOSITION, 0, position)));
    const long next = Send(Sci::SCI_POSITIONAFTER, position);
    const int width = std::max(1, static_cast<int>(Send(Sci::SCI_POINTXFROMPOSITION, 0, next)) - topLeft.x());
    const int height = static_cast<int>(Send(Sci::SCI_TEXTHEIGHT, Send(Sci::SCI_LINEFROMPOSITION, position)));
    const QPoint screen = Editor()->viewport()->mapToGlobal(topLeft);
    return QRect(screen, QSize(width, height));
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Editor()->viewport()->mapFromGlobal(point);
    const long position = Send(Sci::SCI_POSITIONFROMPOINTCLOSE, local.x(), local.y());
    return position < 0 ? -1 : OffsetOf(position);
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    Send(Sci::SCI_SCROLLRANGE, PositionOf(endIndex), PositionOf(startIndex));
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override {
    // One plain run: the memo has no formatting.
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
  }

  // ---- QAccessibleEditableTextInterface -----------------------------------------------------
  void deleteText(int startOffset, int endOffset) override {
    const long start = PositionOf(startOffset);
    Send(Sci::SCI_DELETERANGE, start, PositionOf(endOffset) - start);
  }
  void insertText(int offset, const QString& text) override {
    const QByteArray bytes = text.toUtf8();
    Send(Sci::SCI_INSERTTEXT, PositionOf(offset), bytes.constData());
  }
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    Send(Sci::SCI_SETTARGETRANGE, PositionOf(startOffset), PositionOf(endOffset));
    const QByteArray bytes = text.toUtf8();
    Editor()->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(bytes.size()), bytes.constData());
  }

private:
  MemoEditor* Editor() const { return static_cast<MemoEditor*>(widget()); }
  long Send(unsigned int message, long wParam = 0, long lParam = 0) const {
    return noruteka::qt::Send(*Editor(), message, wParam, lParam);
  }
  long Send(unsigned int message, long wParam, const char* text) const {
    return Editor()->SendScintilla(message, static_cast<uintptr_t>(wParam), text);
  }
  int OffsetOf(long position) const { return OffsetInText(*Editor(), position); }
  long PositionOf(int offset) const { return PositionInText(*Editor(), offset); }
};

QAccessibleInterface* MemoAccessibleFactory(const QString& /*className*/, QObject* object) {
  if (auto* editor = dynamic_cast<MemoEditor*>(object)) return new MemoAccessible(editor);
  return nullptr;
}

// Turns the editor's insertion and deletion notices on and off with the toolkit's accessibility.
class EditNoticesWhileListened final : public QObject, public QAccessible::ActivationObserver {
public:
  explicit EditNoticesWhileListened(MemoEditor& editor) : QObject(&editor), editor_(editor) {
    QAccessible::installActivationObserver(this);
    WantEditNotices(editor_, QAccessible::isActive());
  }
  ~EditNoticesWhileListened() override { QAccessible::removeActivationObserver(this); }
  void accessibilityActiveChanged(bool active) override { WantEditNotices(editor_, active); }

private:
  MemoEditor& editor_;
};

}  // namespace

void WantEditNotices(MemoEditor& editor, bool wanted) {
  // A notice passes when any of its bits is in the mask, and each carries how it was made
  // (typed, undone, ...) besides what it is: all of them, or only those the editor's own
  // watch of its edits needs.
  Send(editor, Sci::SCI_SETMODEVENTMASK, wanted ? static_cast<long>(Sci::SC_MODEVENTMASKALL) : editor.EditNoticeMask());
}

void AnnounceMemoChanges(MemoEditor& editor, bool (*listening)(), MemoAnnouncement announce) {
  if (listening == nullptr) listening = &QAccessible::isActive;
  if (announce == nullptr) announce = &QAccessible::updateAccessibility;
  QObject::connect(&editor, &QsciScintillaBase::SCN_UPDATEUI, &editor, [&editor, listening, announce](int updated) {
    if (!listening() || (updated & Sci::SC_UPDATE_SELECTION) == 0) return;
    const long caret = Send(editor, Sci::SCI_GETCURRENTPOS);
    QAccessibleTextCursorEvent cursor(&editor, OffsetInText(editor, caret));
    announce(&cursor);
    if (Send(editor, Sci::SCI_GETSELECTIONEMPTY) == 0) {
      QAccessibleTextSelectionEvent selection(&editor, OffsetInText(editor, Send(editor, Sci::SCI_GETSELECTIONSTART)),
                                              OffsetInText(editor, Send(editor, Sci::SCI_GETSELECTIONEND)));
      announce(&selection);
    }
  });
  QObject::connect(&editor, &QsciScintillaBase::SCN_MODIFIED, &editor,
                   [&editor, listening, announce](int position, int modification, const char* text, int length, int,
                                                  int, int, int, int, int) {
                     if (!listening() || text == nullptr) return;
                     const QString changed = QString::fromUtf8(text, length);
                     const int offset = OffsetInText(editor, position);
                     if ((modification & Sci::SC_MOD_INSERTTEXT) != 0) {
                       QAccessibleTextInsertEvent inserted(&editor, offset, changed);
                       announce(&inserted);
                     } else if ((modification & Sci::SC_MOD_DELETETEXT) != 0) {
                       QAccessibleTextRemoveEvent removed(&editor, offset, changed);
                       announce(&removed);
                     }
                   });
}

void InstallMemoAccessibility(MemoEditor& editor) {
  // The factory installed last is asked first: this one answers for the memo before the
  // editor component's own, whose offsets are counted from the start of the text on every
  // caret move and edit.
  static const bool installed = [] {
    QAccessible::installFactory(MemoAccessibleFactory);
    return true;
  }();
  (void)installed;
  // The toolkit may have asked for the editor's interface while the component was being built
  // (on X11 it does), before this factory could answer: that interface goes, and ours comes.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(&editor);
  if (made != nullptr && dynamic_cast<MemoAccessible*>(made) == nullptr) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
  new EditNoticesWhileListened(editor);  // owned by the editor
}

}  // namespace noruteka::qt

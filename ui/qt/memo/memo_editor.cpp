// The memo's editor: a plain-text set-up of the Scintilla view, its menu, and its text in pieces.
#include "ui/qt/memo/memo_editor.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMetaObject>
#include <QPalette>

#include "base/errors.h"
#include "ui/qt/memo/memo_accessible.h"
#include "ui/qt/memo/memo_keys.h"

namespace noruteka::qt {
namespace {

using Sci = QsciScintillaBase;

// Storage reads the document in pieces of this many bytes.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
// A document without the large-text option counts its positions in 32 bits.
constexpr std::uint64_t kMostDocumentBytes = std::numeric_limits<int>::max() - 16;

// The bytes a document of `text` bytes is given: the text and room to type in. The editor copies
// its whole buffer when an insertion finds too little room left, which in a large memo stalls a
// key for as long as copying the text takes; a sixty-fourth of the text (at least 64 KiB) is a
// good deal of typing for a little memory beyond the text's own.
unsigned long WithRoomToType(std::uint64_t text) {
  constexpr std::uint64_t kLeastRoom = std::uint64_t{64} << 10;
  return static_cast<unsigned long>(std::min(text + std::max(kLeastRoom, text / 64), kMostDocumentBytes));
}

// A menu entry worded as the toolkit's own text fields word it, in the toolkit's translation.
QString MenuText(const char* text, QKeySequence::StandardKey shortcut) {
  QString label = QCoreApplication::translate("QWidgetTextControl", text);
  const QString keys = QKeySequence(shortcut).toString(QKeySequence::NativeText);
  if (!keys.isEmpty()) label += QLatin1Char('\t') + keys;
  return label;
}

}  // namespace

// A replacement of the memo's text: the pieces go into a fresh document without style bytes,
// shown in the view while they arrive (nothing is painted before the loop runs again), with the
// modification notices and the undo history off. Commit keeps it; otherwise the old document
// comes back, text untouched.
class MemoDocumentReplacement final : public MemoTextPieces {
public:
  MemoDocumentReplacement(MemoEditor& editor, std::uint64_t sizeHint)
      : editor_(editor),
        oldDocument_(editor.SendScintilla(Sci::SCI_GETDOCPOINTER)),
        eventMask_(editor.SendScintilla(Sci::SCI_GETMODEVENTMASK)) {
    // The edit typed last goes to the watcher while its document is still the memo's.
    editor_.ReportPendingEdit();
    editor_.SendScintilla(Sci::SCI_ADDREFDOCUMENT, 0ul, oldDocument_);
    const long document = editor_.SendScintilla(Sci::SCI_CREATEDOCUMENT, WithRoomToType(sizeHint),
                                                static_cast<long>(Sci::SC_DOCUMENTOPTION_STYLES_NONE));
    if (document == 0) {
      editor_.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0ul, oldDocument_);
      throw EInvalidOperation(u"The memo cannot make a document for the text");
    }
    editor_.SendScintilla(Sci::SCI_SETMODEVENTMASK, 0l);
    editor_.SendScintilla(Sci::SCI_SETDOCPOINTER, 0ul, document);
    // The view holds the new document now; the reference from its creation is not needed.
    editor_.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0ul, document);
    editor_.ApplyDocumentSettings();
    editor_.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 0l);
  }

  ~MemoDocumentReplacement() override {
    if (committed_) return;
    editor_.SendScintilla(Sci::SCI_SETDOCPOINTER, 0ul, oldDocument_);
    editor_.ApplyDocumentSettings();
    editor_.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0ul, oldDocument_);
    editor_.SendScintilla(Sci::SCI_SETMODEVENTMASK, eventMask_);
  }

  // The pieces are the document's own UTF-8: they go in as they are.
  void Append(MemoPiece piece) override {
    const std::string_view bytes = std::get<std::string_view>(piece);
    written_ += bytes.size();
    if (written_ > kMostDocumentBytes) throw EInvalidOperation(u"Text too long for the memo");
    if (!bytes.empty()) editor_.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
  }

  void Commit() override {
    // The hint may have been short of the text (a code page that takes more bytes in UTF-8, a
    // recovered text given its very size): the room to type is made now, while the text is
    // loading anyway, not at the first key. A document that has the room already stays as it is.
    editor_.SendScintilla(Sci::SCI_ALLOCATE, WithRoomToType(written_));
    editor_.SendScintilla(Sci::SCI_SETUNDOCOLLECTION, 1l);
    editor_.SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
    editor_.SendScintilla(Sci::SCI_SETSAVEPOINT);
    editor_.SendScintilla(Sci::SCI_SETSCROLLWIDTH, 1l);
    // The old document goes, and the notices come back, as soon as the new text is the memo's.
    editor_.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0ul, oldDocument_);
    editor_.SendScintilla(Sci::SCI_SETMODEVENTMASK, eventMask_);
    committed_ = true;
  }

private:
  MemoEditor& editor_;
  const long oldDocument_;
  const long eventMask_;
  std::uint64_t written_ = 0;
  bool committed_ = false;
};

MemoEditor::MemoEditor(QWidget* parent) : QsciScintillaBase(parent) {
  // A fresh view's own document still has a style byte per character: start on one without.
  MemoDocumentReplacement(*this, 0).Commit();
  for (int margin = 0; margin < 5; ++margin) SendScintilla(SCI_SETMARGINWIDTHN, static_cast<unsigned long>(margin), 0l);
  SendScintilla(SCI_SETMARGINLEFT, 0ul, 4l);
  SendScintilla(SCI_SETMARGINRIGHT, 0ul, 4l);
  SendScintilla(SCI_USEPOPUP, static_cast<long>(SC_POPUP_NEVER));
  SendScintilla(SCI_SETPASTECONVERTENDINGS, 1l);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1l);
  SendScintilla(SCI_SETSCROLLWIDTH, 1l);
  SendScintilla(SCI_SETENDATLASTLINE, 1l);
  // The lines on screen keep their layout between keys: Enter or Backspace, which move every line
  // below, repaint them without measuring their text again.
  SendScintilla(SCI_SETLAYOUTCACHE, static_cast<long>(SC_CACHE_PAGE));
  SendScintilla(SCI_SETMULTIPLESELECTION, 0l);
  SetWrapping(false);
  KeepOnlyMemoKeys(*this);
  ApplyFontAndColours();
  // Hidden until the memo has the focus.
  SendScintilla(SCI_HIDESELECTION, 1l);
  InstallMemoAccessibility(*this);
  AnnounceMemoChanges(*this);
}

void MemoEditor::ApplyDocumentSettings() {
  // Settings that belong to the document, so each new document takes them again.
  SendScintilla(SCI_SETCODEPAGE, static_cast<long>(SC_CP_UTF8));
  SendScintilla(SCI_SETEOLMODE, static_cast<long>(SC_EOL_CRLF));
  SendScintilla(SCI_SETLINEENDTYPESALLOWED, static_cast<long>(SC_LINE_END_TYPE_DEFAULT));
}

void MemoEditor::ApplyFontAndColours() {
  const QFont& widgetFont = font();
  const QPalette& colours = palette();
  const QByteArray family = widgetFont.family().toUtf8();
  SendScintilla(SCI_STYLESETFONT, static_cast<uintptr_t>(STYLE_DEFAULT), family.constData());
  // The style takes points; the widget's font may be set in pixels.
  const double points =
      widgetFont.pixelSize() > 0 ? widgetFont.pixelSize() * 72.0 / logicalDpiY() : widgetFont.pointSizeF();
  SendScintilla(SCI_STYLESETSIZEFRACTIONAL, static_cast<unsigned long>(STYLE_DEFAULT),
                static_cast<long>(points * static_cast<int>(SC_FONT_SIZE_MULTIPLIER) + 0.5));
  SendScintilla(SCI_STYLESETBOLD, static_cast<unsigned long>(STYLE_DEFAULT), widgetFont.bold() ? 1l : 0l);
  SendScintilla(SCI_STYLESETFORE, static_cast<unsigned long>(STYLE_DEFAULT), colours.color(QPalette::Text));
  SendScintilla(SCI_STYLESETBACK, static_cast<unsigned long>(STYLE_DEFAULT), colours.color(QPalette::Base));
  SendScintilla(SCI_STYLECLEARALL);
  SendScintilla(SCI_SETSELFORE, 1ul, colours.color(QPalette::HighlightedText));
  SendScintilla(SCI_SETSELBACK, 1ul, colours.color(QPalette::Highlight));
  SendScintilla(SCI_SETCARETFORE, colours.color(QPalette::Text));
}

void MemoEditor::SetWrapping(bool wrap) {
  SendScintilla(SCI_SETWRAPMODE, static_cast<long>(wrap ? SC_WRAP_WORD : SC_WRAP_NONE));
}

void MemoEditor::ReadText(const MemoTextSink& sink) const {
  // The watcher of the edits hears of the last one first, so that it and the reader agree.
  ReportPendingEdit();
  const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
  for (std::size_t position = 0; position < length; position += kPieceBytes) {
    const std::size_t rangeLength = std::min(length - position, kPieceBytes);
    // The range where it lies in the document's buffer: no copy.
    const auto* range = reinterpret_cast<const char*>(
        SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(position), static_cast<long>(rangeLength)));
    sink(std::string_view(range, rangeLength));
  }
}

std::string_view MemoEditor::Bytes() const {
  const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
  if (length == 0) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(SendScintilla(SCI_GETCHARACTERPOINTER)), length);
}

std::unique_ptr<MemoTextPieces> MemoEditor::BeginReplace(std::uint64_t sizeHint) {
  return std::make_unique<MemoDocumentReplacement>(*this, sizeHint);
}

void MemoEditor::ClearAsEdit() { SendScintilla(SCI_CLEARALL); }

// Only the notices before an insertion or a deletion are asked for: the notices after one make the
// editor component count the characters from the start of the text for assistive tools, listened
// to or not, and a key at the end of 50 MiB would wait a quarter of a second for them. A notice
// before tells where and how much; the edit it announces is reported once it is done (at the next
// notice, or when the loop runs again), with the inserted text read from the document then. An edit
// in a long line asks for its notice after as well (InLongLine), and is reported there.
long MemoEditor::EditNoticeMask() const noexcept {
  return editsWatched_ ? static_cast<long>(SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE) : 0l;
}

void MemoEditor::WatchEdits(MemoEditSink sink) {
  ReportPendingEdit();
  editSink_ = std::move(sink);
  if (std::exchange(editsWatched_, true)) return;  // a new watcher takes the old one's place
  SendScintilla(SCI_SETMODEVENTMASK, SendScintilla(SCI_GETMODEVENTMASK) | EditNoticeMask());
  QObject::connect(
      this, &QsciScintillaBase::SCN_MODIFIED, this,
      [this](int position, int modification, const char*, int length, int, int, int, int, int, int) {
        if ((modification & kDoneNotices) != 0) {
          // The edit announced before is done: told now, however this notice was asked for.
          ReportPendingEdit();
          StopDoneNotices();
          return;
        }
        const bool inserting = (modification & SC_MOD_BEFOREINSERT) != 0;
        if (!inserting && (modification & SC_MOD_BEFOREDELETE) == 0) return;
        // The edit announced before is done by now.
        ReportPendingEdit();
        pendingEdit_ = PendingEdit{static_cast<std::uint64_t>(position), static_cast<std::uint64_t>(length), inserting};
        if (InLongLine(position)) {
          // Told as soon as the document holds it, before the editor lays the line out again.
          const long mask = SendScintilla(SCI_GETMODEVENTMASK);
          doneNoticesAdded_ = kDoneNotices & ~mask;
          SendScintilla(SCI_SETMODEVENTMASK, mask | kDoneNotices);
        } else {
          QMetaObject::invokeMethod(
              this, [this] { ReportPendingEdit(); }, Qt::QueuedConnection);
        }
      });
}

// After an edit the editor measures the whole line it is in again, every character of it, about
// 0.6 microseconds a byte: a key in a line of megabytes would wait seconds to be told. The notice
// after the edit costs the toolkit a count of the characters before it, about 5 nanoseconds a
// byte. An edit in a line that takes far longer to measure than that count is told by the notice
// after it.
bool MemoEditor::InLongLine(int position) const {
  constexpr long kLongLine = 64l << 10;
  const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  const long lineLength = SendScintilla(SCI_LINELENGTH, static_cast<unsigned long>(line));
  return lineLength >= kLongLine && lineLength >= position / 64;
}

void MemoEditor::StopDoneNotices() {
  // Only the notices added for the edit go: those that assistive tools asked for stay.
  if (doneNoticesAdded_ == 0) return;
  SendScintilla(SCI_SETMODEVENTMASK, SendScintilla(SCI_GETMODEVENTMASK) & ~std::exchange(doneNoticesAdded_, 0l));
}

void MemoEditor::ReportPendingEdit() const {
  if (!pendingEdit_ || !editSink_) return;
  const PendingEdit edit = *std::exchange(pendingEdit_, std::nullopt);
  if (!edit.Inserted) {
    editSink_(MemoEdit{edit.Position, edit.Length, std::string_view()});
    return;
  }
  // The inserted text where it lies in the document's buffer.
  const auto* text = reinterpret_cast<const char*>(
      SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(edit.Position), static_cast<long>(edit.Length)));
  editSink_(MemoEdit{edit.Position, 0, std::string_view(text, static_cast<std::size_t>(edit.Length))});
}

void MemoEditor::changeEvent(QEvent* event) {
  QsciScintillaBase::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) ApplyFontAndColours();
}

void MemoEditor::focusInEvent(QFocusEvent* event) {
  QsciScintillaBase::focusInEvent(event);
  SendScintilla(SCI_HIDESELECTION, 0l);
}

void MemoEditor::focusOutEvent(QFocusEvent* event) {
  QsciScintillaBase::focusOutEvent(event);
  SendScintilla(SCI_HIDESELECTION, 1l);
}

void MemoEditor::keyPressEvent(QKeyEvent* event) {
  // A Ctrl key the memo does not bind types nothing, whatever text the platform gave it
  // (some report Ctrl+D as "d"); the bound ones act on the key alone. Ctrl+Alt may be AltGr.
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers.testFlag(Qt::ControlModifier) && !modifiers.testFlag(Qt::AltModifier) && !event->text().isEmpty()) {
    QKeyEvent withoutText(event->type(), event->key(), event->modifiers(), QString(), event->isAutoRepeat(),
                          static_cast<ushort>(event->count()));
    QsciScintillaBase::keyPressEvent(&withoutText);
    event->setAccepted(withoutText.isAccepted());
    return;
  }
  QsciScintillaBase::keyPressEvent(event);
}

std::unique_ptr<QMenu> MemoEditor::CreateContextMenu() {
  const bool editable = SendScintilla(SCI_GETREADONLY) == 0;
  const bool selected = SendScintilla(SCI_GETSELECTIONEMPTY) == 0;
  auto menu = std::make_unique<QMenu>(this);
  const auto add = [&](const char* text, QKeySequence::StandardKey shortcut, bool enabled, int command) {
    QAction* action = menu->addAction(MenuText(text, shortcut));
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, this, [this, command] { SendScintilla(command); });
  };
  add("&Undo", QKeySequence::Undo, editable && SendScintilla(SCI_CANUNDO) != 0, SCI_UNDO);
  add("&Redo", QKeySequence::Redo, editable && SendScintilla(SCI_CANREDO) != 0, SCI_REDO);
  menu->addSeparator();
  add("Cu&t", QKeySequence::Cut, editable && selected, SCI_CUT);
  add("&Copy", QKeySequence::Copy, selected, SCI_COPY);
  add("&Paste", QKeySequence::Paste, editable && SendScintilla(SCI_CANPASTE) != 0, SCI_PASTE);
  add("Delete", QKeySequence::UnknownKey, editable && selected, SCI_CLEAR);
  menu->addSeparator();
  add("Select All", QKeySequence::SelectAll, SendScintilla(SCI_GETLENGTH) > 0, SCI_SELECTALL);
  return menu;
}

void MemoEditor::contextMenuEvent(QContextMenuEvent* event) { CreateContextMenu()->exec(event->globalPos()); }

}  // namespace noruteka::qt

// The memo's editor: a Scintilla view set up as a plain-text memo, with its text in pieces.
#pragma once

#include <cstdint>
#include <memory>

#include <Qsci/qsciscintillabase.h>

class QMenu;

#include "storage/memo_text.h"
#include "ui/unicode_string.h"

namespace noruteka::qt {

// A plain memo, not a code editor: one unstyled UTF-8 document, no margins, no wrapping unless
// asked, CR LF on Enter and only CR, LF and CR LF as line ends, the usual editing keys and the
// usual right-click menu, the selection hidden while the memo lacks the focus. Its font and
// colours are the widget's own font and palette.
class MemoEditor final : public QsciScintillaBase {
public:
  explicit MemoEditor(QWidget* parent);

  // The whole text as UTF-16 with CR LF breaks, handed out in pieces of about a mebibyte.
  void ReadText(const MemoTextSink& sink) const;
  // A replacement of the whole text built in a fresh document, which becomes the memo's only
  // at Commit; the undo history then starts there. Throws EInvalidOperation when the text
  // grows past what the editor can hold.
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint);
  // Empties the text as one edit that Undo brings back.
  void ClearAsEdit();
  // The right-click menu as it stands now: Undo, Redo, Cut, Copy, Paste, Delete, Select All,
  // worded as the toolkit's own text fields are in its translation, each enabled when it can act.
  std::unique_ptr<QMenu> CreateContextMenu();
  // Long lines wrap at the widget's width (no horizontal scroll bar) or never wrap.
  void SetWrapping(bool wrap);

protected:
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  friend class MemoDocumentReplacement;
  void ApplyDocumentSettings();
  void ApplyFontAndColours();
};

}  // namespace noruteka::qt

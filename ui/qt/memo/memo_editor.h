// The memo's editor: a Scintilla view set up as a plain-text memo, with its text in pieces.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <Qsci/qsciscintillabase.h>

class QMenu;

#include "memo/memo_text.h"
#include "ui/unicode_string.h"

namespace noruteka::qt {

// A plain memo, not a code editor: one unstyled UTF-8 document (each UTF-16 code unit it is given
// kept: an unpaired surrogate as its own three-byte sequence, which it shows as invalid bytes), no margins, no wrapping
// unless asked, CR LF on Enter and only CR, LF and CR LF as line ends, the usual editing keys and the usual right-click
// menu, the selection hidden while the memo lacks the focus. Its font and colours are the widget's own font and
// palette.
class MemoEditor final : public QsciScintillaBase {
public:
  explicit MemoEditor(QWidget* parent);

  // The document's own UTF-8 bytes, handed out in pieces of a mebibyte read where they lie
  // (a piece may end inside a character). The document does not change, but an edit not yet
  // reported to the watcher of the edits is reported first, so that the watcher and the reader
  // agree on the text.
  void ReadText(const MemoTextSink& sink) const;
  // The whole document, read where it lies; valid until the document changes.
  std::string_view Bytes() const;
  // A replacement of the whole text (UTF-8 pieces) built in a fresh document, which becomes the
  // memo's only at Commit; the undo history then starts there. Throws EInvalidOperation when
  // the text grows past what the editor can hold.
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint);
  // Empties the text as one edit that Undo brings back.
  void ClearAsEdit();
  // Tells sink of every insertion and deletion in the document from now on, each once it is done
  // (a replacement's document reports none). An empty sink stops the telling.
  void WatchEdits(MemoEditSink sink);
  // Tells the watcher now of the edit that is done but not yet told.
  void ReportEdits() const { ReportPendingEdit(); }
  // The modification notices the editor needs for itself: insertions and deletions once its
  // edits are watched, none before.
  long EditNoticeMask() const noexcept;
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
  // An edit that the document announced, reported once it is done.
  struct PendingEdit {
    std::uint64_t Position = 0;
    std::uint64_t Length = 0;
    bool Inserted = false;
  };
  void ReportPendingEdit() const;
  // The notices after an insertion or a deletion, asked for only while an edit in a long line is
  // under way.
  static constexpr long kDoneNotices = SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT;
  bool InLongLine(int position) const;
  void StopDoneNotices();
  long doneNoticesAdded_ = 0;  // the notices after an edit asked for that edit alone

  bool editsWatched_ = false;
  MemoEditSink editSink_;
  mutable std::optional<PendingEdit> pendingEdit_;
  void ApplyDocumentSettings();
  void ApplyFontAndColours();
};

}  // namespace noruteka::qt

// The Qt peer of the memo: a QPlainTextEdit without wrapping, both scroll bars always shown.
#include <utility>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "ui/native.h"
#include "ui/qt/memo_text.h"
#include "ui/qt/qt_peer.h"

namespace noruteka {
namespace qt {
namespace {

// Shift+Enter would insert a line separator (U+2028) that the memo's text does not have: it
// inserts an ordinary line break, as Enter does.
class LineBreakKeys final : public QObject {
protected:
  // Shift with Return or keypad Enter is handled here: an editable memo gets a new block, the same
  // break Enter gives. A read-only memo gets nothing inserted, yet the key is still consumed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          key->modifiers().testFlag(Qt::ShiftModifier)) {
        auto* editor = static_cast<QPlainTextEdit*>(watched);
        if (!editor->isReadOnly()) editor->textCursor().insertBlock();
        editor->ensureCursorVisible();
        // Returning true keeps the key from reaching the editor's own handling.
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// The selection is not shown while the memo lacks the focus: its highlight takes the base colour.
class HideSelectionWhileUnfocused final : public QObject {
protected:
  // Each focus change rebuilds this editor's palette from the application's palette, so focus-in
  // restores the plain colours and focus-out overwrites them; the event itself still reaches the
  // editor.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      auto* editor = static_cast<QPlainTextEdit*>(watched);
      QPalette palette = QApplication::palette(editor);
      if (event->type() == QEvent::FocusOut) {
        // Both groups are changed, so the selection stays hidden whether or not the window is
        // active.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
          palette.setColor(group, QPalette::Highlight, palette.color(group, QPalette::Base));
          palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
        }
      }
      editor->setPalette(palette);
    }
    return QObject::eventFilter(watched, event);
  }
};

// A scroll bar with nothing to scroll is shown disabled.
void DisableWhenNothingToScroll(QScrollBar* bar) {
  // Set once now, because rangeChanged reports only later changes; a range of 0 to 0 leaves the
  // bar disabled.
  bar->setEnabled(bar->maximum() > bar->minimum());
  QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar](int minimum, int maximum) {
    bar->setEnabled(maximum > minimum);
  });
}

class QtMemo final : public QtPeer<native::Memo, QPlainTextEdit> {
public:
  QtMemo(QWidget* parent, native::ControlEvents& events) : QtPeer(new QPlainTextEdit(parent), events) {
    QPlainTextEdit& editor = *Typed();
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves the focus instead of inserting a tab character.
    editor.setTabChangesFocus(true);
    editor.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    editor.setContextMenuPolicy(Qt::DefaultContextMenu);
    editor.setFocusPolicy(Qt::StrongFocus);
    editor.installEventFilter(&lineBreaks_);
    editor.installEventFilter(&hideSelection_);
    DisableWhenNothingToScroll(editor.horizontalScrollBar());
    DisableWhenNothingToScroll(editor.verticalScrollBar());
  }
  // The filters are members, destroyed before the base class deletes the editor, so they are
  // removed while both still exist; a null Typed() means the editor is already gone.
  ~QtMemo() override {
    if (Typed() != nullptr) {
      Typed()->removeEventFilter(&lineBreaks_);
      Typed()->removeEventFilter(&hideSelection_);
    }
  }

  UnicodeString Text() const override { return MemoTextOf(*Typed()); }
  void SetText(UnicodeString text) override { SetMemoText(*Typed(), std::move(text)); }
  bool HoldsExactly(std::u16string_view text) const override { return MemoHoldsExactly(text); }
  // Removes the whole document through a cursor as one edit; on an empty memo nothing changes.
  void Clear() override {
    QTextCursor cursor(Typed()->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
  }
  void SetScrollBars(bool horizontal, bool vertical) override {
    QPlainTextEdit& editor = *Typed();
    editor.setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    editor.setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Wrapping follows the horizontal bar: with the bar, lines run past the edge; without it, they
    // wrap at the widget's width, which overrides the constructor's NoWrap.
    editor.setLineWrapMode(horizontal ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
  }

private:
  LineBreakKeys lineBreaks_;
  HideSelectionWhileUnfocused hideSelection_;
};

}  // namespace
}  // namespace qt

namespace native {

std::unique_ptr<Memo> CreateMemo(Window& parent, ControlEvents& events) {
  // The parent's widget becomes the editor's Qt parent.
  return std::make_unique<qt::QtMemo>(qt::WidgetOf(parent), events);
}

}  // namespace native
}  // namespace noruteka

// The Qt peer of the memo: a MemoEditor without wrapping, both scroll bars always shown.
#include <string>
#include <utility>

#include <QScrollBar>

#include "text/text_codec.h"
#include "ui/native.h"
#include "ui/qt/memo/memo_editor.h"
#include "ui/qt/qt_peer.h"

namespace noruteka {
namespace qt {
namespace {

// A scroll bar with nothing to scroll is shown disabled.
void DisableWhenNothingToScroll(QScrollBar* bar) {
  // The bar's state is set once from its current range, since rangeChanged reports only later
  // changes.
  bar->setEnabled(bar->maximum() > bar->minimum());
  // The bar is the connection's context, so the connection goes away with the bar.
  QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                   [bar](int minimum, int maximum) { bar->setEnabled(maximum > minimum); });
}

// Binds the native memo to a MemoEditor; every text call is passed straight to the editor, whose
// text is UTF-8.
class QtMemo final : public QtPeer<native::Memo, MemoEditor> {
public:
  // The editor is made with the given parent and handed to QtPeer; it takes the focus by both Tab
  // and click.
  QtMemo(QWidget* parent, native::ControlEvents& events) : QtPeer(new MemoEditor(parent), events) {
    MemoEditor& editor = *Typed();
    editor.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    editor.setFocusPolicy(Qt::StrongFocus);
    DisableWhenNothingToScroll(editor.horizontalScrollBar());
    DisableWhenNothingToScroll(editor.verticalScrollBar());
  }

  // Storage reads and writes the document's own bytes.
  MemoUnits Units() const noexcept override { return MemoUnits::Utf8; }
  void ReadText(const MemoTextSink& sink) const override { Typed()->ReadText(sink); }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint) override {
    return Typed()->BeginReplace(sizeHint);
  }
  void Clear() override { Typed()->ClearAsEdit(); }
  void WatchEdits(MemoEditSink sink) override { Typed()->WatchEdits(std::move(sink)); }
  void ReportEdits() const override { Typed()->ReportEdits(); }
  void SetScrollBars(bool horizontal, bool vertical) override {
    MemoEditor& editor = *Typed();
    // Scintilla's own scroll bar switches and Qt's policies are both set, so the two agree. A bar
    // that is always on but has nothing to scroll is left disabled by DisableWhenNothingToScroll.
    editor.SendScintilla(QsciScintillaBase::SCI_SETHSCROLLBAR, horizontal ? 1l : 0l);
    editor.SendScintilla(QsciScintillaBase::SCI_SETVSCROLLBAR, vertical ? 1l : 0l);
    editor.setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    editor.setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // Without a horizontal bar, long lines wrap at the widget's width so no text is out of reach;
    // with one, lines never wrap.
    editor.SetWrapping(!horizontal);
  }
};

}  // namespace
}  // namespace qt

namespace native {

std::unique_ptr<Memo> CreateMemo(Window& parent, ControlEvents& events) {
  // The memo's widget parent is the parent window's widget, found by WidgetOf.
  return std::make_unique<qt::QtMemo>(qt::WidgetOf(parent), events);
}

}  // namespace native
}  // namespace noruteka

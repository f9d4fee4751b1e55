// The memo: a multi-line EDIT with no length limit; a change of its scroll bars re-creates it; its edits are watched.
#include <memory>
#include <string>
#include <utility>

#include <windows.h>

#include "base/errors.h"
#include "ui/native.h"
#include "ui/win32/edit_watch.h"
#include "ui/win32/memo_pieces.h"
#include "ui/win32/peer.h"

namespace noruteka::win32 {
namespace {

class MemoWindow final : public PeerWindow<native::Memo> {
public:
  MemoWindow(HWND parent, native::ControlEvents& events) : PeerWindow(events), parent_(parent) {
    InitCommonControlsOnce();
    Create(0);
  }

  // Storage reads and writes the control's own UTF-16, whole: the control takes no pieces.
  MemoUnits Units() const noexcept override { return MemoUnits::Utf16; }
  void ReadText(const MemoTextSink& sink) const override {
    // The watcher of the edits hears of the last one first, so that it and the reader agree; its
    // copy is then the control's text, read where it lies.
    ReportEdits();
    if (const std::u16string* text = watch_.Text()) {
      sink(std::u16string_view(*text));
      return;
    }
    const UnicodeString text = WindowText();
    sink(std::u16string_view(text));
  }
  std::uint64_t UnitCount() const override {
    // The control keeps its length; the pending edit is counted by the watcher first, as in ReadText.
    ReportEdits();
    const int length = GetWindowTextLengthW(Hwnd());
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
  }
  std::unique_ptr<MemoTextPieces> BeginReplace(std::uint64_t sizeHint) override {
    return GatherMemoPiecesInSteps(sizeHint, [this](std::u16string text) {
      // What was typed before goes out first; the replacement itself is no edit, and its text is
      // the watcher's copy from now on.
      watch_.ReportNow(Hwnd());
      PutText(text);
      watch_.Restart(std::move(text));
    });
  }

  void WatchEdits(MemoEditSink sink) override { watch_.Start(Hwnd(), std::move(sink)); }
  void ReportEdits() const override { watch_.ReportNow(Hwnd()); }

  void Command(WORD code) noexcept override {
    if (code == EN_CHANGE) watch_.Changed(Hwnd());
  }

  void Clear() override {
    // Replacing the selection of the whole text with nothing is an edit the control can undo;
    // setting the text would forget what was there.
    SendMessageW(Hwnd(), EM_SETSEL, 0, -1);
    SendMessageW(Hwnd(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
  }

  void SetScrollBars(bool horizontal, bool vertical) override {
    // A multi-line EDIT with WS_HSCROLL never wraps; without it, it does. The control reads
    // this only when it is created, so a change re-creates it with the same text and state.
    const DWORD scrollBars = (horizontal ? WS_HSCROLL : 0) | (vertical ? WS_VSCROLL : 0);
    if (scrollBars == scrollBars_) return;
    UnicodeString text = WindowText();
    RECT bounds{};
    GetWindowRect(Hwnd(), &bounds);
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&bounds), 2);
    const bool visible = IsWindowVisible(Hwnd()) || (GetWindowLongW(Hwnd(), GWL_STYLE) & WS_VISIBLE);
    const bool enabled = IsWindowEnabled(Hwnd());
    const bool focused = GetFocus() == Hwnd();
    // The new control starts with the text the edits reported so far make: nothing to report after.
    watch_.ReportNow(Hwnd());
    DestroyHwnd();
    Create(scrollBars);
    SetWindowPos(Hwnd(), nullptr, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (!visible) ShowWindow(Hwnd(), SW_HIDE);
    EnableWindow(Hwnd(), enabled);
    PutText(text);
    if (focused) ::SetFocus(Hwnd());
  }

private:
  // The control's whole text, copied once, straight into the string (wchar_t is UTF-16 here).
  UnicodeString WindowText() const {
    const int length = GetWindowTextLengthW(Hwnd());
    if (length <= 0) return UnicodeString();
    UnicodeString text(static_cast<std::size_t>(length) + 1, u'\0');
    const int copied = GetWindowTextW(Hwnd(), reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
    return text;
  }

  LRESULT ControlMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    switch (message) {
      case WM_TIMER:
        if (wParam != EditWatch::kTimerId) break;
        watch_.ReportNow(Hwnd());
        return 0;
      default: break;
    }
    return PeerWindow::ControlMessage(message, wParam, lParam);
  }

  void PutText(const UnicodeString& text) {
    // The layer's text is UTF-16 like the control's: no conversion, no copy.
    if (!SetWindowTextW(Hwnd(), reinterpret_cast<const wchar_t*>(text.c_str()))) {
      throw EInvalidOperation(u"The memo cannot take the text");
    }
  }

  void Create(DWORD scrollBars) {
    // ES_MULTILINE without ES_AUTOHSCROLL: Enter starts a new line; with WS_HSCROLL no wrapping.
    HWND hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | scrollBars, 0, 0,
                                0, 0, parent_, nullptr, Instance(), nullptr);
    if (hwnd == nullptr) throw Exception(u"Cannot create the memo");
    scrollBars_ = scrollBars;
    Attach(hwnd, true);
    // No limit of our own: the control's default of 32,767 characters would cut a memo.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
  }

  HWND parent_;
  DWORD scrollBars_ = 0;
  // Reporting an edit changes what the watch knows, not the text: a reader of the text may ask.
  mutable EditWatch watch_;
};

}  // namespace
}  // namespace noruteka::win32

namespace noruteka::native {

std::unique_ptr<Memo> CreateMemo(Window& parent, ControlEvents& events) {
  return std::make_unique<win32::MemoWindow>(win32::HwndOf(parent), events);
}

}  // namespace noruteka::native

// The Qt peer of the form: a FormWidget whose size is its client area and whose position is the window manager's.
#include "ui/native.h"
#include "ui/qt/form_widget.h"
#include "ui/qt/qt_peer.h"
#include "ui/qt/window_accessible.h"

namespace noruteka {
namespace qt {
namespace {

class QtForm final : public QtPeer<native::Form, FormWidget> {
public:
  explicit QtForm(native::FormEvents& events) : QtPeer(new FormWidget(events), events) { InstallWindowAccessibility(); }
  ~QtForm() override {
    if (Typed() != nullptr) Typed()->Detach();
  }

  // The window manager chooses where the window first sits: a position set here would pin the
  // client area to it and push the frame and title bar off the screen. Only the size is ours.
  void SetBounds(const TRect&) override {}
  void SetCaption(const UnicodeString& caption) override { Typed()->setWindowTitle(QStringFromUnicode(caption)); }
  // A top-level QWidget's size is its client area; the window manager adds the frame.
  void SetClientSize(TSize size) override { Typed()->resize(size.Width, size.Height); }
  TSize ClientSize() const override { return TSize{Typed()->width(), Typed()->height()}; }
  void Show(native::ShowState state) override {
    switch (state) {
      case native::ShowState::Maximized: Typed()->showMaximized(); break;
      case native::ShowState::Minimized: Typed()->showMinimized(); break;
      case native::ShowState::Normal: Typed()->show(); break;
    }
    // The program's one window takes the keyboard focus when it first shows (a window manager
    // may still decide otherwise); without a window manager nothing else would give it.
    if (state != native::ShowState::Minimized) Typed()->activateWindow();
  }
  bool Active() const override { return Typed()->isActiveWindow(); }
};

}  // namespace
}  // namespace qt

namespace native {

std::unique_ptr<Form> CreateForm(FormEvents& events) { return std::make_unique<qt::QtForm>(events); }

}  // namespace native
}  // namespace noruteka

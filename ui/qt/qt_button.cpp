// The Qt peer of a push button: a QPushButton, drawn as the default button while it holds the focus.
#include <QEvent>
#include <QPushButton>

#include "ui/native.h"
#include "ui/qt/qt_peer.h"

namespace noruteka {
namespace qt {
namespace {

// A button that holds the focus is drawn as the default button, as push buttons are on Windows.
class DefaultWhileFocused final : public QObject {
protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      static_cast<QPushButton*>(watched)->setDefault(event->type() == QEvent::FocusIn);
    }
    return QObject::eventFilter(watched, event);
  }
};

class QtButton final : public QtPeer<native::Button, QPushButton> {
public:
  QtButton(QWidget* parent, native::ControlEvents& events) : QtPeer(new QPushButton(parent), events) {
    Typed()->setAutoDefault(false);
    Typed()->setDefault(false);
    Typed()->setFocusPolicy(Qt::StrongFocus);
    Typed()->installEventFilter(&defaultLook_);
    // Keyboard presses come through the key forwarder; clicked() is left to the mouse.
    QObject::connect(Typed(), &QPushButton::clicked, &Forwarder(), [this] {
      if (auto* events = Forwarder().Events()) events->NativeClick();
    });
  }
  ~QtButton() override {
    if (Typed() != nullptr) Typed()->removeEventFilter(&defaultLook_);
  }
  void SetCaption(const UnicodeString& caption) override { Typed()->setText(QStringFromUnicode(caption)); }

private:
  DefaultWhileFocused defaultLook_;
};

}  // namespace
}  // namespace qt

namespace native {

std::unique_ptr<Button> CreateButton(Window& parent, ControlEvents& events) {
  return std::make_unique<qt::QtButton>(qt::WidgetOf(parent), events);
}

}  // namespace native
}  // namespace noruteka

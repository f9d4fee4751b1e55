// The Qt keys that the widget layer decides, and the focus it tracks.
#include "ui/qt/key_forwarder.h"

#include <optional>

#include <QEvent>
#include <QKeyEvent>

namespace noruteka::qt {
namespace {

// Maps a Qt key code to the portable key, or nullopt for keys the widget keeps; Tab and Backtab
// both become Tab, Return and Enter both become Enter.
std::optional<native::Key> KeyFromQt(int key) {
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return native::Key::Tab;
    case Qt::Key_Left: return native::Key::Left;
    case Qt::Key_Right: return native::Key::Right;
    case Qt::Key_Up: return native::Key::Up;
    case Qt::Key_Down: return native::Key::Down;
    case Qt::Key_Return:
    case Qt::Key_Enter: return native::Key::Enter;
    case Qt::Key_Space: return native::Key::Space;
    case Qt::Key_Escape: return native::Key::Escape;
    default: return std::nullopt;
  }
}

}  // namespace

bool KeyForwarder::eventFilter(QObject* watched, QEvent* event) {
  // After Detach() events_ is null, so every event goes straight to the base filter.
  if (events_ == nullptr) return QObject::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) {
    // FocusIn is reported but not consumed: the widget still gets it.
    events_->NativeFocusGained();
  } else if (event->type() == QEvent::KeyPress) {
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    if (const auto key = KeyFromQt(keyEvent->key())) {
      const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
      native::ShiftState shift;
      // Backtab reads as Shift+Tab even when the modifiers lack Shift.
      shift.Shift = modifiers.testFlag(Qt::ShiftModifier) || keyEvent->key() == Qt::Key_Backtab;
      shift.Ctrl = modifiers.testFlag(Qt::ControlModifier);
      shift.Alt = modifiers.testFlag(Qt::AltModifier);
      // True stops the event, so the widget never sees a key NativeKey used; false lets it
      // through.
      if (events_->NativeKey(*key, shift)) return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace noruteka::qt

// Hands a Qt widget's focus and navigation keys to its portable control before the widget sees them.
#pragma once

#include <QObject>

#include "ui/native.h"

class QEvent;

namespace noruteka::qt {

// An event filter: Tab, Shift+Tab (Backtab), the arrows, Return/Enter, Space and Escape go to
// ControlEvents::NativeKey, and the widget never sees a key the portable side used; FocusIn goes
// to NativeFocusGained. Detach() stops all forwarding (the portable control is going away).
class KeyForwarder final : public QObject {
public:
  explicit KeyForwarder(native::ControlEvents& events) : events_(&events) {}
  void Detach() noexcept { events_ = nullptr; }
  native::ControlEvents* Events() const noexcept { return events_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  native::ControlEvents* events_;
};

}  // namespace noruteka::qt

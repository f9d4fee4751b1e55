// The part every Qt peer shares: one QWidget, its geometry, font, visibility and focus.
#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

#include "ui/native.h"
#include "ui/qt/key_forwarder.h"
#include "ui/qt/qt_convert.h"

namespace noruteka::qt {

// Every peer can hand out its widget (a parent for children, an owner for the error box).
class WidgetHolder {
public:
  virtual QWidget* Widget() const noexcept = 0;

protected:
  ~WidgetHolder() = default;
};

// A native::Window of kind Base over a widget of class W. The peer owns the widget: a child's
// widget is deleted before its parent's because the widget layer destroys children first.
template <class Base, class W>
class QtPeer : public Base, public WidgetHolder {
public:
  QtPeer(W* widget, native::ControlEvents& events) : widget_(widget), forwarder_(events) {
    widget->installEventFilter(&forwarder_);
  }
  ~QtPeer() override {
    forwarder_.Detach();
    if (widget_) {
      widget_->removeEventFilter(&forwarder_);
      delete widget_.data();
    }
  }

  QWidget* Widget() const noexcept override { return widget_.data(); }
  W* Typed() const noexcept { return widget_.data(); }

  void SetBounds(const TRect& bounds) override { widget_->setGeometry(QRectFromTRect(bounds)); }
  void SetFont(const native::FontRequest& wanted) override {
    QFont font(QStringFromUnicode(wanted.Face));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(wanted.Height > 0 ? wanted.Height : 1);
    font.setBold(wanted.Bold);
    widget_->setFont(font);
  }
  void SetVisible(bool visible) override { widget_->setVisible(visible); }
  void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  void SetFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
  bool Focused() const override { return widget_->hasFocus(); }

protected:
  KeyForwarder& Forwarder() noexcept { return forwarder_; }

private:
  QPointer<W> widget_;
  KeyForwarder forwarder_;
};

// The widget behind a peer that this backend created.
inline QWidget* WidgetOf(native::Window& window) { return dynamic_cast<WidgetHolder&>(window).Widget(); }

}  // namespace noruteka::qt

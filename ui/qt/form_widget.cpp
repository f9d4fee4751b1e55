// The form's top-level widget.
#include "ui/qt/form_widget.h"

#include <QCloseEvent>
#include <QEvent>
#include <QResizeEvent>

namespace noruteka::qt {

FormWidget::FormWidget(native::FormEvents& events) : events_(&events) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The window's own background is the button face, as the panels' is.
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
}

void FormWidget::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (events_ != nullptr) events_->NativeCloseRequest();
}

void FormWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (events_ != nullptr) events_->NativeResized(TSize{event->size().width(), event->size().height()});
}

void FormWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && events_ != nullptr) {
    events_->NativeActivated();
  }
}

}  // namespace noruteka::qt

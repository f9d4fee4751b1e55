// A panel's frame and its look.
#include "ui/qt/panel_widget.h"

namespace noruteka::qt {

PanelWidget::PanelWidget(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
}

}  // namespace noruteka::qt

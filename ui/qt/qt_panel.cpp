// The Qt peer of a panel: a PanelWidget, read by a screen reader as an unnamed grouping.
#include "ui/native.h"
#include "ui/qt/panel_widget.h"
#include "ui/qt/qt_peer.h"
#include "ui/qt/window_accessible.h"

namespace noruteka {
namespace qt {
namespace {

class QtPanel final : public QtPeer<native::Panel, PanelWidget> {
public:
  QtPanel(QWidget* parent, native::ControlEvents& events) : QtPeer(new PanelWidget(parent), events) {
    InstallWindowAccessibility();
  }
};

}  // namespace
}  // namespace qt

namespace native {

std::unique_ptr<Panel> CreatePanel(Window& parent, ControlEvents& events) {
  return std::make_unique<qt::QtPanel>(qt::WidgetOf(parent), events);
}

}  // namespace native
}  // namespace noruteka

// The accessibility factory of the form and the panels.
#include "ui/qt/window_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "ui/qt/form_widget.h"
#include "ui/qt/panel_widget.h"

namespace noruteka::qt {
namespace {

// The window's name is its title, which QAccessibleWidget already reads for a top-level widget.
QAccessibleInterface* WindowAccessibleFactory(const QString& /*className*/, QObject* object) {
  if (auto* form = dynamic_cast<FormWidget*>(object)) return new QAccessibleWidget(form, QAccessible::Window);
  if (auto* panel = dynamic_cast<PanelWidget*>(object)) return new QAccessibleWidget(panel, QAccessible::Grouping);
  return nullptr;
}

}  // namespace

void InstallWindowAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(WindowAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace noruteka::qt

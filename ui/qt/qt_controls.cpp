// The Qt peers of the form, the panels, the buttons and the calendar, and their factories.
#include <QDate>
#include <QEvent>
#include <QPushButton>

#include "ui/native.h"
#include "ui/qt/calendar/month_calendar_accessible.h"
#include "ui/qt/calendar/month_calendar_widget.h"
#include "ui/qt/form_widget.h"
#include "ui/qt/panel_widget.h"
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

class QtPanel final : public QtPeer<native::Panel, PanelWidget> {
public:
  QtPanel(QWidget* parent, native::ControlEvents& events) : QtPeer(new PanelWidget(parent), events) {
    InstallWindowAccessibility();
  }
};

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

class QtMonthCalendar final : public QtPeer<native::MonthCalendar, MonthCalendarWidget> {
public:
  QtMonthCalendar(QWidget* parent, native::ControlEvents& events) : QtPeer(new MonthCalendarWidget(parent), events) {
    Typed()->setFocusPolicy(Qt::NoFocus);
    InstallMonthCalendarAccessibility();
    AnnounceCalendarChanges(*Typed());
  }
  void SetDate(int year, int month, int day) override { Typed()->setSelectedDate(QDate(year, month, day)); }
};

}  // namespace
}  // namespace qt

namespace native {

std::unique_ptr<Form> CreateForm(FormEvents& events) { return std::make_unique<qt::QtForm>(events); }

std::unique_ptr<Panel> CreatePanel(Window& parent, ControlEvents& events) {
  return std::make_unique<qt::QtPanel>(qt::WidgetOf(parent), events);
}

std::unique_ptr<Button> CreateButton(Window& parent, ControlEvents& events) {
  return std::make_unique<qt::QtButton>(qt::WidgetOf(parent), events);
}

std::unique_ptr<MonthCalendar> CreateMonthCalendar(Window& parent, ControlEvents& events) {
  return std::make_unique<qt::QtMonthCalendar>(qt::WidgetOf(parent), events);
}

}  // namespace native
}  // namespace noruteka

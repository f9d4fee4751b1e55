// The top-level QWidget of a form: hands close requests, resizes and activation to the form.
#pragma once

#include <QWidget>

#include "ui/native.h"

class QCloseEvent;
class QEvent;
class QResizeEvent;

namespace noruteka::qt {

// A close request from the window manager (WM_DELETE_WINDOW: title-bar box, Alt+F4, window menu,
// taskbar) is refused at the Qt level and handed to the form, which decides; the window stays
// until its peer deletes it.
class FormWidget final : public QWidget {
public:
  explicit FormWidget(native::FormEvents& events);
  void Detach() noexcept { events_ = nullptr; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  native::FormEvents* events_;
};

}  // namespace noruteka::qt

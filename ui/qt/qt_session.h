// The Qt side of one run of the program: the QApplication and the fonts and icon it needs.
#pragma once

#include <memory>

class QApplication;
class QTranslator;

namespace noruteka::qt {

// Creates the QApplication with the program's name alone (the program reads no arguments), loads
// the "Tahoma" faces that Debian's fonts-wine ships where fontconfig does not look, sets the
// window icon, and installs the toolkit's own translations for the user's language. One per
// process, alive while any widget of the backend exists.
class QtSession {
public:
  explicit QtSession(const char* programName);
  ~QtSession();
  QtSession(const QtSession&) = delete;
  QtSession& operator=(const QtSession&) = delete;

private:
  int argc_ = 1;
  char* argv_[2];
  std::unique_ptr<QApplication> application_;
  // Removed from the application when destroyed, before the application goes.
  std::unique_ptr<QTranslator> toolkitWords_;
};

// Where Debian's fonts-wine keeps Tahoma; loaded into the application when the files are there.
inline constexpr const char* kTahomaFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                               "/usr/share/wine/fonts/tahomabd.ttf"};

}  // namespace noruteka::qt

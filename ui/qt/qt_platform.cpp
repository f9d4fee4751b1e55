// The free functions of the Qt backend: screen resolution, the loop and its quit, the error box,
// today's date, lower case, and the hand-off of SIGTERM, SIGHUP, SIGINT and the display's end to the loop.
#include <cerrno>
#include <cmath>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDate>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>

#include "ui/native.h"
#include "ui/qt/display_loss.h"
#include "ui/qt/qt_convert.h"
#include "ui/qt/qt_peer.h"

namespace noruteka {
namespace qt {
namespace {

// The write end of the self-pipe; the signal handler's only business is one write to it.
volatile std::sig_atomic_t signalPipeWrite = -1;

extern "C" void HandOffSignal(int signalNumber) {
  const int savedErrno = errno;
  const char byte = static_cast<char>(signalNumber);
  if (signalPipeWrite >= 0) [[maybe_unused]]
    auto written = write(signalPipeWrite, &byte, 1);
  errno = savedErrno;
}

// While the loop runs, SIGTERM, SIGHUP and SIGINT reach it through a pipe: the handler writes a
// byte, and the loop asks the program to close as the user would.
class SignalHandOff {
public:
  explicit SignalHandOff(native::LoopEvents& events) {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
      fds_[0] = fds_[1] = -1;
      return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this, &events] {
      char bytes[16];
      while (read(fds_[0], bytes, sizeof bytes) > 0) {
      }
      events.NativeTerminateRequest();
    });
    signalPipeWrite = fds_[1];
    struct sigaction action {};
    action.sa_handler = &HandOffSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~SignalHandOff() {
    if (fds_[0] < 0) return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    signalPipeWrite = -1;
    notifier_.reset();
    close(fds_[0]);
    close(fds_[1]);
  }
  SignalHandOff(const SignalHandOff&) = delete;
  SignalHandOff& operator=(const SignalHandOff&) = delete;

private:
  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
  int fds_[2] = {-1, -1};
  struct sigaction previous_[std::size(kSignals)]{};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace
}  // namespace qt

namespace native {

int ScreenLogicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? static_cast<int>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

// Linux launchers pass no show request; the window opens in its designed state.
ShowState LaunchShowState() { return ShowState::Normal; }

void RunMessageLoop(LoopEvents& events) {
  // A broken connection to the display saves the memo and ends the process with 0. Installed before
  // the signals' hand-off: once the program takes SIGTERM, it watches its display as well.
  qt::DisplayLossWatch displayLoss(events);
  qt::SignalHandOff handOff(events);
  // The session manager's commit request: save at once, never ask to interact, never cancel.
  const auto commit = QObject::connect(
      qApp, &QGuiApplication::commitDataRequest, qApp, [&events](QSessionManager&) { events.NativeEndSession(); },
      Qt::DirectConnection);
  QApplication::exec();
  QObject::disconnect(commit);
}

void PostQuit() {
  // Queued, so that it is taken after the events already waiting, even before the loop runs.
  QMetaObject::invokeMethod(
      qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void ShowErrorBox(const UnicodeString& caption, const UnicodeString& text, Form* owner) {
  QWidget* parent = owner != nullptr ? qt::WidgetOf(*owner) : nullptr;
  QMessageBox box(QMessageBox::Critical, qt::QStringFromUnicode(caption), qt::QStringFromUnicode(text), QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

void LocalToday(int& year, int& month, int& day) { QDate::currentDate().getDate(&year, &month, &day); }

UnicodeString LowerCase(const UnicodeString& text) {
  return qt::UnicodeFromQString(qt::QStringFromUnicode(text).toLower());
}

}  // namespace native
}  // namespace noruteka

// The display's end on Qt's X11 and Wayland platforms: the warning they print before they end the
// process, and exit() from inside the loop, both turned into the memo's save and exit code 0.
#include "ui/qt/display_loss.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include <unistd.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QString>
#include <QtGlobal>

namespace noruteka::qt {
namespace {

// The loop's events while a watch lives. Read from any thread: the platform's warning may come
// from its own event thread.
std::atomic<native::LoopEvents*> watchedLoop{nullptr};
QtMessageHandler previousHandler = nullptr;
// Whether the user lets Qt's uncategorised warnings through (QT_LOGGING_RULES may switch them off).
// The watch needs to see them all the same, and passes them on only when the user wants them.
bool warningsWanted = true;
// Set by the first thread that begins the save: exactly one saves and ends the process.
std::atomic<bool> ending{false};

// How long a thread other than the main one waits for the main thread to save. The main thread
// takes the hand-over within milliseconds unless the broken connection has left it stuck; the
// wait is far longer than a save of a large memo (half a second for 50 MiB), so that a main thread
// busy saving is never saved over.
constexpr auto kMainThreadGrace = std::chrono::seconds(10);

// What Qt's platforms print just before they end the process because the connection broke.
constexpr std::string_view kBrokenConnectionWarnings[] = {
    "The X11 connection broke",                          // xcb's event reading, and Xlib's I/O error handler
    "The Wayland connection broke",                      // the compositor went away
    "The Wayland connection experienced a fatal error",  // a protocol error, which closes it too
};

bool OnMainThread() noexcept { return gettid() == getpid(); }

bool SaysTheConnectionBroke(const QString& message) {
  for (const std::string_view warning : kBrokenConnectionWarnings) {
    if (message.startsWith(QLatin1String(warning.data(), static_cast<qsizetype>(warning.size())))) return true;
  }
  return false;
}

// Saves through the loop's events and ends the process with 0. A second thread that arrives here
// waits for the first one to end the process.
[[noreturn]] void SaveAndEnd(native::LoopEvents& events) noexcept {
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  events.NativeDisplayLost();
  _exit(0);
}

// The memo belongs to the main thread: another thread asks it to save, then waits.
[[noreturn]] void HandOverToMainThread(native::LoopEvents& events) noexcept {
  QMetaObject::invokeMethod(
      qApp, [&events] { SaveAndEnd(events); }, Qt::QueuedConnection);
  std::this_thread::sleep_for(kMainThreadGrace);
  SaveAndEnd(events);
}

// Whether the user asked for the message: the watch lets uncategorised warnings through even when
// they are switched off.
bool UserWants(QtMsgType type, const QMessageLogContext& context) {
  const bool uncategorisedWarning =
      type == QtWarningMsg && context.category != nullptr && std::string_view(context.category) == "default";
  return warningsWanted || !uncategorisedWarning;
}

void WatchWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (UserWants(type, context)) {
    if (previousHandler != nullptr) {
      previousHandler(type, context, message);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable(message));
    }
  }
  native::LoopEvents* events = watchedLoop.load();
  if (events == nullptr || !SaysTheConnectionBroke(message)) return;
  if (OnMainThread()) SaveAndEnd(*events);
  HandOverToMainThread(*events);
}

// Registered once, after the QApplication exists, so that it runs before Qt's static teardown.
// Outside the loop (the program's own return from main) it does nothing.
extern "C" void SaveAtExitInsideTheLoop() {
  native::LoopEvents* events = watchedLoop.load();
  if (events != nullptr && OnMainThread()) SaveAndEnd(*events);
}

}  // namespace

DisplayLossWatch::DisplayLossWatch(native::LoopEvents& events) {
  static std::once_flag exitHook;
  std::call_once(exitHook, [] { std::atexit(&SaveAtExitInsideTheLoop); });
  watchedLoop.store(&events);
  QLoggingCategory* uncategorised = QLoggingCategory::defaultCategory();
  warningsWanted = uncategorised->isWarningEnabled();
  uncategorised->setEnabled(QtWarningMsg, true);
  previousHandler = qInstallMessageHandler(&WatchWarnings);
}

DisplayLossWatch::~DisplayLossWatch() {
  qInstallMessageHandler(previousHandler);
  QLoggingCategory::defaultCategory()->setEnabled(QtWarningMsg, warningsWanted);
  watchedLoop.store(nullptr);
}

}  // namespace noruteka::qt

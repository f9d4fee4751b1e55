// The end of the connection to the X server or the Wayland compositor, turned into a save and exit code 0.
#pragma once

#include "ui/native.h"

namespace noruteka::qt {

// While it lives (one run of the message loop), a broken connection to the display reaches
// events.NativeDisplayLost once, on the main thread, and the process then ends with exit code 0.
//
// Qt's platforms end the process themselves when the connection breaks: X11 with exit(1) from the
// main thread's event reading (whose exit processing then crashes with the window still alive),
// Wayland with _exit(1) from its event thread or the main thread. Each says why in a warning first,
// and that warning is where the watch steps in: on the main thread it saves at once; another
// thread hands the save to the main thread and waits for it (and saves itself only when the main
// thread has not taken it within ten seconds, stuck inside the platform). An exit() from the
// main thread while the loop runs that said nothing first is caught as well, by an exit hook.
// Qt's uncategorised warnings reach the watch even where QT_LOGGING_RULES switches them off; they
// are then not printed.
// Nothing in this path paints or speaks to the display: the save reads the memo's document from
// memory. It runs on the main thread, except in the last resort above, where the waiting thread
// saves through the same editor while the main thread is stuck and cannot touch it.
//
//   void RunMessageLoop(LoopEvents& events) {
//     qt::DisplayLossWatch displayLoss(events);
//     QApplication::exec();
//   }
//
// One at a time; made after the QApplication, so that the exit hook runs before Qt's own teardown.
class DisplayLossWatch {
public:
  explicit DisplayLossWatch(native::LoopEvents& events);
  ~DisplayLossWatch();
  DisplayLossWatch(const DisplayLossWatch&) = delete;
  DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;
};

}  // namespace noruteka::qt

// The edits of an EDIT control, found from its text: the control says that its text changed, never where.
#pragma once

#include <string>

#include <windows.h>

#include "text/memo_text.h"

namespace noruteka::win32 {

// Tells a MemoEditSink of an EDIT control's edits. The control reports only that its text changed
// (EN_CHANGE), so the watch keeps a copy of the text as last reported and, a moment after a
// change, compares the control's text with it once: one edit for whatever the keys did in
// between. A key costs a flag and, for the first key after a quiet spell, a timer; the text is
// read at most once per tick, never per key. The copy costs as much memory as the text.
//   watch.Start(edit, sink);                          // the copy is taken
//   EN_CHANGE: watch.Changed(edit);
//   WM_TIMER with kTimerId, and before the control goes or its text is replaced: watch.ReportNow(edit);
//   watch.Restart(text);                              // a replacement that is no edit
// Only the thread of the control's messages uses it.
class EditWatch {
public:
  // The control's own timers have small numbers; this one is ours.
  static constexpr UINT_PTR kTimerId = 0x6E6F7274;

  EditWatch() = default;
  EditWatch(const EditWatch&) = delete;
  EditWatch& operator=(const EditWatch&) = delete;

  // From now on, sink is told of the control's edits relative to its text now; an empty sink
  // stops the watch.
  void Start(HWND edit, MemoEditSink sink);
  // The control's text changed: a report follows on the timer.
  void Changed(HWND edit) noexcept;
  // Reports what changed since the last report (no report when nothing did), and stops the timer.
  void ReportNow(HWND edit);
  // The control's text was replaced by text, which later edits start from; nothing is reported.
  void Restart(std::u16string text);

private:
  MemoEditSink sink_;        // empty until Start
  std::u16string reported_;  // the text as the edits reported so far make it
  bool pending_ = false;     // the text changed since the last report
  bool timerArmed_ = false;
};

}  // namespace noruteka::win32

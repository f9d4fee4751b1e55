// The edits of an EDIT control, found from its text: the control says that its text changed, never where.
#pragma once

#include <string>

#include <windows.h>

#include "memo/memo_text.h"

namespace noruteka::win32 {

// Tells a MemoEditSink of an EDIT control's edits. The control reports only that its text changed
// (EN_CHANGE), so the watch keeps a copy of the text as last reported and, a moment after a
// change, compares the control's text with it once: one edit for whatever the keys did in
// between. A key costs a flag and, for the first key after a quiet spell, a timer; the text is
// read at most once per tick, never per key. The copy costs as much memory as the text, with room
// to grow in steps (RoomBeyond), so that a key never copies a large text.
//   watch.Restart(text);                              // the control was given text: the copy
//   watch.Start(edit, sink);                          // copies the control's text only if unknown
//   EN_CHANGE: watch.Changed(edit);
//   WM_TIMER with kTimerId, and before the control goes or its text is replaced: watch.ReportNow(edit);
//   watch.Text();                                     // after ReportNow: the control's text
// Only the thread of the control's messages uses it.
class EditWatch {
public:
  // The control's own timers have small numbers; this one is ours.
  static constexpr UINT_PTR kTimerId = 0x6E6F7274;

  EditWatch() = default;
  EditWatch(const EditWatch&) = delete;
  EditWatch& operator=(const EditWatch&) = delete;

  // From now on, sink is told of the control's edits relative to its text now; an empty sink
  // stops the watch and lets its copy go. The text given to Restart serves as the copy when the
  // control has not changed since; otherwise the control's text is copied.
  void Start(HWND edit, MemoEditSink sink);
  // The control's text changed: a report follows on the timer.
  void Changed(HWND edit) noexcept;
  // Reports what changed since the last report (no report when nothing did), and stops the timer.
  void ReportNow(HWND edit);
  // The control's text was replaced by text, which later edits start from; nothing is reported.
  // Kept even before Start, which then takes no copy of its own.
  void Restart(std::u16string text);
  // The copy, when it is the control's text as of the last report (ReportNow first); null when
  // the watch does not know the text. Valid until the next call of the watch.
  const std::u16string* Text() const noexcept { return known_ ? &reported_ : nullptr; }

private:
  MemoEditSink sink_;        // empty until Start
  std::u16string reported_;  // the text as the edits reported so far make it
  bool known_ = false;       // reported_ is the control's text but for the changes pending_ marks
  bool pending_ = false;     // the text changed since the last report
  bool timerArmed_ = false;
};

}  // namespace noruteka::win32

// EditWatch: the control's text compared with the copy on a timer, and the difference reported as one edit.
#include "ui/win32/edit_watch.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "text/text_difference.h"
#include "ui/win32/memo_pieces.h"

namespace noruteka::win32 {
namespace {

// Time from a change to its report, the memo's share of the promise (memo_text.h); keys typed within
// the delay make one report and one read of the text.
constexpr UINT kReportDelayMs = static_cast<UINT>(kEditToldWithin.count());

// Unlocks a locked buffer of the control.
class BufferLock {
public:
  explicit BufferLock(HLOCAL buffer) noexcept
      : buffer_(buffer), units_(static_cast<const char16_t*>(LocalLock(buffer))) {}
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;
  ~BufferLock() {
    if (units_ != nullptr) LocalUnlock(buffer_);
  }
  const char16_t* Units() const noexcept { return units_; }
  std::size_t Capacity() const noexcept { return LocalSize(buffer_) / sizeof(char16_t); }

private:
  HLOCAL buffer_;
  const char16_t* units_;
};

// Calls read with the control's whole text. A multi-line EDIT lends its own buffer (EM_GETHANDLE),
// so a large memo is compared where it lies instead of copied on every tick; the buffer is read
// only, and unlocked before the control sees another message. GetWindowTextW is the fallback.
template <class Read>
void ReadEditText(HWND edit, Read read) {
  const int length = GetWindowTextLengthW(edit);
  const std::size_t units = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (auto buffer = reinterpret_cast<HLOCAL>(SendMessageW(edit, EM_GETHANDLE, 0, 0)); buffer != nullptr) {
    const BufferLock lock(buffer);
    if (lock.Units() != nullptr && units < lock.Capacity()) {
      read(std::u16string_view(lock.Units(), units));
      return;
    }
  }
  std::u16string text(units + 1, u'\0');
  const int copied = GetWindowTextW(edit, reinterpret_cast<wchar_t*>(text.data()), static_cast<int>(units + 1));
  text.resize(copied > 0 ? static_cast<std::size_t>(copied) : 0);
  read(std::u16string_view(text));
}

}  // namespace

void EditWatch::Start(HWND edit, MemoEditSink sink) {
  pending_ = false;
  sink_ = std::move(sink);
  if (!sink_) {
    reported_ = std::u16string();
    known_ = false;
    return;
  }
  if (known_) return;
  ReadEditText(edit, [&](std::u16string_view text) {
    reported_.clear();
    ReserveInSteps(reported_, text.size());
    reported_.assign(text);
  });
  known_ = true;
}

void EditWatch::Changed(HWND edit) noexcept {
  if (!sink_) {
    // Nobody is told of this change, so the text given to Restart is no longer the control's.
    known_ = false;
    reported_ = std::u16string();
    return;
  }
  pending_ = true;
  if (!timerArmed_) timerArmed_ = SetTimer(edit, kTimerId, kReportDelayMs, nullptr) != 0;
}

void EditWatch::ReportNow(HWND edit) {
  // The timer goes with the report: a control about to be destroyed leaves none armed, and the
  // next change arms it again.
  if (timerArmed_) KillTimer(edit, kTimerId);
  timerArmed_ = false;
  if (!sink_ || !pending_) return;
  pending_ = false;
  TextDifference difference;
  ReadEditText(edit, [&](std::u16string_view text) {
    difference = FindTextDifference(reported_, text);
    ReserveInSteps(reported_, text.size());
    reported_.replace(difference.Position, difference.Removed, text.substr(difference.Position, difference.Inserted));
  });
  if (difference.Removed == 0 && difference.Inserted == 0) return;
  // The inserted units are read from the copy, so the control's buffer is already unlocked.
  const MemoEdit change{difference.Position, difference.Removed,
                        std::u16string_view(reported_).substr(difference.Position, difference.Inserted)};
  sink_(change);
}

void EditWatch::Restart(std::u16string text) {
  reported_ = std::move(text);
  known_ = true;
  pending_ = false;
}

}  // namespace noruteka::win32

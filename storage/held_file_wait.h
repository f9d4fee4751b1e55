// The wait for another copy of the program that holds the data file a moment: its save, or its read.
// Internal to storage.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "storage/file_system.h"

namespace noruteka {

// How long a file held by another process is tried again.
struct HeldFileWait {
  // With no sign that the holder is at work: long enough for another copy to read or compare a
  // 50 MiB memo (the largest this program is measured with) on a slow USB stick, yet short enough
  // that a file some other program keeps open costs a start only a moment.
  std::chrono::milliseconds Quiet{5000};
  // While it shows signs of work: the save of a 50 MiB memo with its backup on a stick of about
  // 10 MB/s (some 10 s), three times over.
  std::chrono::milliseconds Longest{30000};
};

// The wait that reads and saves use: HeldFileWait's own unless set. A test that runs two copies
// on one thread (a simulated disk whose observer starts the second copy inside the first one's
// save, where the first cannot let go) sets it to nothing, as the waits were before.
HeldFileWait HeldFileWaitInUse() noexcept;
void SetHeldFileWait(HeldFileWait wait) noexcept;

// Calls open until it gives a file or fails other than with Fault::Held, trying again every few
// milliseconds: for wait.Quiet, and on up to wait.Longest while holderAtWork (when given) says the
// holder is busy with the file. Then result says how the last try ended. Another copy that holds
// the file only needs a moment: the caller neither fails nor takes something else meanwhile.
std::unique_ptr<fs::File> OpenOnceNotHeld(const std::function<std::unique_ptr<fs::File>(fs::Result& result)>& open,
                                          fs::Result& result, const std::function<bool()>& holderAtWork = {},
                                          HeldFileWait wait = HeldFileWaitInUse());

}  // namespace noruteka

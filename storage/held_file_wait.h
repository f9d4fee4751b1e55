// The wait for another copy of the program that holds the data file a moment: its save, or its read.
// Internal to storage.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "storage/file_system.h"

namespace noruteka {

using fs::HeldFileWait;

// Calls open until it gives a file or fails other than with Fault::Held, trying again every few
// milliseconds: for wait.Quiet (the file system's HolderWait), and on up to wait.Longest while
// holderAtWork (when given) says the holder is busy with the file. Then result says how the last
// try ended. Another copy that holds
// the file only needs a moment: the caller neither fails nor takes something else meanwhile.
std::unique_ptr<fs::File> OpenOnceNotHeld(const std::function<std::unique_ptr<fs::File>(fs::Result& result)>& open,
                                          fs::Result& result, const std::function<bool()>& holderAtWork,
                                          HeldFileWait wait);

}  // namespace noruteka

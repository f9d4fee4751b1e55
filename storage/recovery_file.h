// The recovery file on disk, held by one run: opened and locked, read once, appended to and flushed, replaced whole.
// The operating system's side: recovery_file_posix.cpp on Linux, recovery_file_win32.cpp on Windows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/path_string.h"

namespace noruteka {

// The log of one run's edits (recovery_format.h), held open and locked by that run from Open to its
// end: a second run of the program on the same memo cannot open it, and leaves it alone. A writer
// thread calls Write, Flush and Replace; nothing else calls them meanwhile. Failures are returned as
// the system's error number (0: done), never thrown: a recovery that cannot be written changes
// nothing else.
class RecoveryFile {
public:
  virtual ~RecoveryFile() = default;
  // The whole content as it is now (empty for a file just made). Throws EReadError.
  virtual std::string ReadAll() = 0;
  // Appends bytes at the end (in the system's cache).
  virtual int Write(std::string_view bytes) = 0;
  // Puts what was written on the disk (fdatasync, FlushFileBuffers).
  virtual int Flush() = 0;
  // Makes bytes the whole content: they go to a temporary file beside, flushed to the disk, which
  // then takes the file's name (the folder flushed too), so that a crash leaves the old content
  // or the new one, never a half-written log. The run keeps holding the file.
  virtual int Replace(std::string_view bytes) = 0;
  // Removes the file, for a run whose memo is safe in its data file.
  virtual void Remove() noexcept = 0;
};

enum class RecoveryFileOpening { Opened, HeldByAnother, Failed };

// Opens path for this run, creating it empty when missing (hidden on Windows), and locks it.
// Sets opening to HeldByAnother (and returns null) when another run holds it, to Failed when it
// cannot be opened or made (a read-only folder, a full disk, ...).
std::unique_ptr<RecoveryFile> OpenRecoveryFile(const PathString& path, RecoveryFileOpening& opening);

}  // namespace noruteka

// The recovery slots beside the data file: each run that records its edits holds one, with its log, its lock and
// its base. Internal to storage.
#pragma once

#include <memory>
#include <vector>

#include "base/path_string.h"
#include "storage/file_system.h"

namespace noruteka {

// The names of one slot. Slot 1 is ".test.txt.recovery"; a second run at the same time takes
// slot 2, ".test.txt.recovery-2", and so on.
struct RecoverySlotNames {
  int Slot = 1;
  PathString Log;   // the log of edits
  PathString Lock;  // "<log>.lock": held alone by the run that owns the slot, for as long as it runs
  PathString Base;  // "<log>.base": a second name of the data file's bytes that the log builds on
};

inline constexpr int kMostRecoverySlots = 16;

RecoverySlotNames SlotNames(const PathString& dataFile, int slot);

// Removes the name of a regular file that a slot left; a link, or anything else another program
// put under a slot's name, is left alone.
void RemoveSlotFile(fs::FileSystem& files, const PathString& path) noexcept;

// The slots that names beside the data file belong to (a log, a lock, a base, a temporary file
// of a log), in order. Backups and other names are not slots.
std::vector<int> SlotsInUse(fs::FileSystem& files, const PathString& dataFile);

// A slot held by this run: its lock file open and held alone, under its name. Another run's claim
// fails while this one lives; a run that dies lets go with its process.
class RecoveryClaim {
public:
  // Takes the slot, making its lock file when missing (never through a link). Null when another
  // run holds it or it cannot be made. The hold counts only while the name still names the file
  // held: a lock taken on a file whose name went meanwhile (its holder removed it) is taken again.
  // Then removes the temporary files that a run killed while it replaced the log left behind.
  static std::unique_ptr<RecoveryClaim> Take(fs::FileSystem& files, const PathString& dataFile, int slot);
  // Release(false).
  ~RecoveryClaim();
  RecoveryClaim(const RecoveryClaim&) = delete;
  RecoveryClaim& operator=(const RecoveryClaim&) = delete;

  const RecoverySlotNames& Names() const noexcept { return names_; }
  // Lets the slot go: the lock file's name is removed while it is still held, so that no other
  // run takes it in between, and only while it still names the file held. The folder is not flushed here. Later calls
  // do nothing.
  void Release() noexcept;

private:
  RecoveryClaim(fs::FileSystem& files, RecoverySlotNames names, std::unique_ptr<fs::File> lock);
  fs::FileSystem& files_;
  RecoverySlotNames names_;
  std::unique_ptr<fs::File> lock_;
};

}  // namespace noruteka

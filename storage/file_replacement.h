// One replacement of the data file by a save: the old file held, the new bytes in a temporary file, one rename.
// Internal to storage.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/path_string.h"
#include "storage/file_system.h"

namespace noruteka {

// Whether a save is under way beside target: one of the temporary files "<target>.XXXXXX.tmp"
// that a save makes (for the new bytes or a backup) stands there. A reader waits for it longer.
bool SaveUnderWay(fs::FileSystem& files, const PathString& target);

// One replacement of a data file, used by one save:
//   FileReplacement replacement(files, fileName);    // refusals, and the exclusive hold of the file
//   if (replacement.TargetExists()) { replacement.ReadTarget(hash); ... replacement.KeepTargetBackup(); }
//   replacement.Write(piece); ...                    // the new bytes, piece by piece, into a temp file
//   replacement.Replace();                           // the temp file flushed, then renamed over the file
//   replacement.MakeDurable();                       // the renamed file, then its folder, on the disk
// When anything throws, the file on disk is untouched and no temporary file is left behind (the
// destructor removes it). The file is held from the constructor until it is replaced.
class FileReplacement {
public:
  // Follows fileName through the user's own symbolic links (a link that points to a file not
  // there yet too): the file they point to is the one replaced, and the links stay. Another
  // user's link is not followed: the save replaces that link itself, as a new file, and nothing
  // of what it points to is read. Then refuses, with EFCreateError, what creating or truncating
  // the file would refuse:
  //  - the folder does not exist, or this user may not make names in it;
  //  - the path names a folder or anything but a regular file;
  //  - the file is read-only (no write permission, also for root) or not writable by this user;
  //    on Windows also a file marked hidden or system;
  //  - another process holds the file: one reading or saving it (on Windows, any process that has
  //    it open), still after waiting for it to let go (HeldFileWait: a read's moment).
  // Then removes the temporary files "<target>.XXXXXX.tmp" that a save killed part-way left
  // beside the target, those that no save in progress holds.
  FileReplacement(fs::FileSystem& files, const PathString& fileName);
  // Releases the hold; removes the temporary file if Replace did not complete.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The file that is replaced: fileName with the user's links followed.
  const PathString& TargetPath() const noexcept { return target_; }
  // Whether a file stood there when the constructor ran.
  bool TargetExists() const noexcept { return held_ != nullptr; }
  // What the existing file, as held, is now (its identity, size and time). Only when TargetExists.
  fs::FileStatus HeldTargetStatus() const { return held_->Status(); }
  // Hands the existing file's bytes, read from its start through the held file, to sink piece by
  // piece (a buffer of at most 1 MiB, reused). Throws EReadError.
  void ReadTarget(const std::function<void(std::string_view piece)>& sink);
  // Keeps the existing file's bytes as a backup beside it, with its permission bits (KeepBackup).
  void KeepTargetBackup();
  // Appends bytes to the new file: a temporary file "<target>.XXXXXX.tmp" beside the target,
  // made by the first call, readable by its owner alone until it takes the target's permission
  // bits (or the usual ones of a new file). Throws EFCreateError when it cannot be made,
  // EWriteError when writing does not complete; the target is then untouched.
  void Write(std::string_view bytes);
  // Flushes the new file (an empty one when Write was never called), gives it its permission
  // bits (none where the file system keeps none), calls beforeRename (when given) and renames it
  // over the target, still open where the system renames open files. Returns what the new file is
  // (its identity, for a recovery that builds on it). Throws EWriteError when flushing does not
  // complete, EFCreateError when the target cannot be replaced; the target is then untouched.
  fs::FileStatus Replace(const std::function<void()>& beforeRename = {});
  // After Replace: puts the rename on the disk. The renamed file is flushed again through its
  // still-open descriptor first, since some file systems (FAT on Linux) write a moved file's
  // place and size into its new entry only with the file itself; then its folder. Throws
  // EWriteError.
  void MakeDurable();

private:
  fs::File& Temporary();

  fs::FileSystem& files_;
  PathString target_;
  fs::FileStatus targetStatus_;
  std::unique_ptr<fs::File> held_;  // the existing file, held alone
  PathString temporaryName_;
  std::unique_ptr<fs::File> temporary_;
  bool temporaryLive_ = false;  // the temporary file exists and must be removed
};

}  // namespace noruteka

// The one door between storage and the disk: every file that storage opens, writes, flushes, renames or removes.
//
// Everything storage keeps on disk (the data file, its temporary files and backups, the recovery
// log, its lock and its base) goes through a FileSystem, as a database's storage goes through its
// environment object. One implementation per system (file_system_posix.cpp, file_system_win32.cpp)
// and, for tests, one that keeps what a power cut would keep (testing/simulated_file_system.h).
// The rules that every caller needs live here, once:
//  - a name is never opened, created or replaced through a symbolic link (or a Windows reparse
//    point), except where ResolveUsersLinks followed the user's own links on purpose;
//  - a new file is made exclusively, never over a name that exists, and a temporary file gets a
//    name of its own that no other process uses;
//  - a hold is taken when the file is opened (a lock on Linux, a share mode on Windows) and says
//    what others may do with the file while it is open; a file system that has no locks gives
//    every hold;
//  - a folder that cannot be flushed (some file systems cannot) counts as flushed: what it holds is
//    as durable there as it gets; a file system that keeps no permission bits (FAT, fusefat)
//    counts as having set them: its files have the bits its mount gives them;
//  - on Windows a name that begins with "." is made hidden, as it is on Linux by its dot.
// Nothing here throws but std::bad_alloc: every call says how it ended in a Result.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/path_string.h"

namespace noruteka::fs {

// How a call ended. Storage tells these kinds apart; Code keeps the system's own number (errno,
// GetLastError) for messages.
enum class Fault : std::uint8_t {
  None,
  NotFound,    // no such file or folder
  Exists,      // the name is taken: an exclusive create, a rename that may not replace
  Held,        // another process holds the file (its lock, its share mode, a pending deletion)
  Link,        // a symbolic link where a file was expected, or a link that is not the user's
  NotRegular,  // a folder, a device or a FIFO where a regular file was expected
  Denied,      // no right to do it, a read-only file or file system
  NoSpace,     // the disk is full, or the user's quota
  Other,       // an I/O error, or anything else
};

// How a call ended: its cause of failure (None when it did not fail), and the system's own code.
struct Result {
  Fault Cause = Fault::None;
  int Code = 0;
  bool Ok() const noexcept { return Cause == Fault::None; }
  static Result Done() noexcept { return Result{}; }
};

// What a name or an open file is.
enum class Kind : std::uint8_t { Missing, Regular, Folder, Link, Other };

// Which file a name or a handle stands for: the device (volume) and the file's number on it.
struct FileId {
  std::uint64_t Device = 0;
  std::uint64_t Index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

struct FileStatus {
  Kind Type = Kind::Missing;
  FileId Id;
  std::uint64_t Size = 0;
  std::int64_t Modified = 0;  // nanoseconds since the system's epoch
  // Linux: the permission bits and the owner. Windows: 0666, or 0444 for a read-only file; owner 0.
  std::uint32_t Mode = 0;
  std::uint32_t Owner = 0;
  std::uint32_t Group = 0;
  // Owned by the running user or by the system's administrator (root): whose links are followed.
  bool OwnedByUserOrAdmin = false;
  // This user may write the file (asked of a name: the system's answer; of an open file: a write
  // permission bit). On Windows: not read-only, hidden or system, which a save must not replace.
  bool Writable = false;
};

// What an open file is for: reading it, or reading it and appending to it.
enum class Access : std::uint8_t { Read, ReadAppend };

// What others may do with a file while it is open here. Taken when the file is opened; a file
// held elsewhere in a way this hold excludes does not open (Fault::Held).
enum class Hold : std::uint8_t {
  Shared,   // nothing is excluded
  Readers,  // others may read it, none may write it, and it does not open while another writes it
  Alone,    // no one else may hold it (Readers or Alone) while it is open
};

// An open file. Reads take an offset; writes always go at the end.
class File {
public:
  virtual ~File() = default;
  // Reads from offset `at` into `into` until it is full or the file ends; got says how many.
  virtual Result Read(std::uint64_t at, std::span<char> into, std::size_t& got) = 0;
  // Appends every byte at the end, or fails.
  virtual Result Append(std::string_view bytes) = 0;
  // Puts the file's bytes and size on the disk (fdatasync, FlushFileBuffers).
  virtual Result Flush() = 0;
  virtual FileStatus Status() = 0;
  // Gives the file the permission bits and the owner of `like` where this process may (an owner
  // only as root); with no `like`, the usual bits of a new file (0666 less the umask). Done, and
  // nothing changed, where the file system keeps no bits (it answers that it cannot, or refuses
  // them on a file system whose owners are made up). Nothing on Windows, whose new files inherit
  // their rights from their folder.
  virtual Result AdoptPermissions(const FileStatus* like) = 0;
  // Closes the file now and says whether its last writes reached the system. Later calls and the
  // destructor do nothing more.
  virtual Result Close() = 0;
};

// A name that ResolveUsersLinks reached.
struct Resolved {
  PathString Path;  // the name itself, or the file that the user's links point to
  // The name is a symbolic link that is not the user's (nor the administrator's), or such a link
  // stands in the chain: Path is then the name itself, and nothing was followed.
  bool ForeignLink = false;
};

// How long a file that another process holds is tried again before a read or a save gives up.
struct HeldFileWait {
  // With no sign that the holder is at work: long enough for another copy to read or compare a
  // 50 MiB memo (the largest this program is measured with) on a slow USB stick, yet short enough
  // that a file some other program keeps open costs a start only a moment.
  std::chrono::milliseconds Quiet{5000};
  // While it shows signs of work: the save of a 50 MiB memo with its backup on a stick of about
  // 10 MB/s (some 10 s), three times over.
  std::chrono::milliseconds Longest{30000};
};

class FileSystem {
public:
  virtual ~FileSystem() = default;

  // Opens an existing regular file, never through a link (Fault::Link), for what access says.
  virtual std::unique_ptr<File> Open(const PathString& path, Access access, Hold hold, Result& result) = 0;
  // Makes a new file for reading and appending, readable and writable by its owner alone; fails
  // with Fault::Exists when the name is taken, by anything (a link too).
  virtual std::unique_ptr<File> Create(const PathString& path, Hold hold, Result& result) = 0;
  // Opens the regular file at path, or makes it as Create does when the name is free: never
  // through a link.
  virtual std::unique_ptr<File> OpenOrCreate(const PathString& path, Hold hold, Result& result) = 0;
  // Makes a new file as Create does, under a name of its own: "<stem>.XXXXXX.tmp", six characters
  // that no other process uses (IsTemporaryNameOf below knows them). name gets the path.
  virtual std::unique_ptr<File> CreateTemporary(const PathString& stem, Hold hold, PathString& name,
                                                Result& result) = 0;
  // Gives the file at `from` the name `to` in one step, replacing what `to` named (a link itself,
  // never what it points to). Windows renames no file that is open without sharing its deletion.
  virtual Result Rename(const PathString& from, const PathString& to) = 0;
  // The same, but fails with Fault::Exists when `to` is taken.
  virtual Result RenameNew(const PathString& from, const PathString& to) = 0;
  // Removes the name (a link itself, never what it points to).
  virtual Result Remove(const PathString& path) = 0;
  // Removes the name of a file that this process holds open, while still holding it: no other
  // process can take the file between the removal and the close.
  virtual Result RemoveHeld(const PathString& path, File& file) = 0;
  // Gives the regular file at `existing` a second name; fails where the file system has no
  // such links (Fault::Denied or Other).
  virtual Result HardLink(const PathString& existing, const PathString& name) = 0;
  // Puts the folder's names (made, renamed, removed) on the disk.
  virtual Result FlushFolder(const PathString& folder) = 0;
  // Makes a folder, its parent's names flushed: for this user alone (0700) or with the usual
  // rights of a new folder (0777 less the umask); on Windows with the rights of its parent either
  // way. Fault::Exists when the name is taken.
  virtual Result MakeFolder(const PathString& path, bool forUserAlone) = 0;
  // What the name itself is: a link is not followed.
  virtual FileStatus Status(const PathString& path) = 0;
  // The names in folder that begin with prefix, "." and ".." left out.
  virtual std::vector<PathString> List(const PathString& folder, const PathString& prefix) = 0;
  // Follows path through the symbolic links that the user (or the administrator) owns, the way
  // the kernel follows links in a folder others may write: another user's link is never followed,
  // nor a link on a file system whose owners are made up (NTFS), where an owner names no one.
  virtual Resolved ResolveUsersLinks(const PathString& path) = 0;
  // Whether this process may make and remove names in folder.
  virtual bool MayWriteFolder(const PathString& folder) = 0;
  // Whether a file that this process holds open may be renamed, and renamed over (Linux).
  // Windows renames no open file, nor over one, unless it shares its deletion: the holder lets go
  // of it first.
  virtual bool RenamesOverOpenFiles() const noexcept = 0;
  // Now, on the clock that FileStatus::Modified counts on (the system's time: file_clock_*.cpp; a
  // simulated disk has its own).
  virtual std::int64_t Now() noexcept;
  // How long a file another process holds is waited for (held_file_wait.h): HeldFileWait's own here;
  // a simulated disk, whose processes take turns on one thread where a holder cannot let go while
  // another waits, says its own.
  virtual HeldFileWait HolderWait() const noexcept { return {}; }
};

// Whether name is one that CreateTemporary makes from stem, "<stem>.XXXXXX.tmp": whole paths, or
// names alone, compared as they are.
inline bool IsTemporaryNameOf(const PathString& name, const PathString& stem) {
  const PathString suffix = PathFromAscii(".tmp");
  constexpr std::size_t kAdded = 1 + 6 + 4;  // ".XXXXXX.tmp"
  return name.size() == stem.size() + kAdded && name.starts_with(stem) && name[stem.size()] == '.' &&
         name.ends_with(suffix);
}

// The system's words for how a call failed ("No space left on device", "Windows error 32").
std::u16string Describe(const Result& result);

// This system's file system.
FileSystem& NativeFileSystem();

}  // namespace noruteka::fs

// The operating-system calls of storage, behind one interface: os_posix.cpp on Linux, os_win32.cpp on Windows.
// Internal to storage: only storage's own .cpp files include this header.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "storage/path_string.h"

namespace noruteka::os {

// ---- Code pages ----------------------------------------------------------------------------

// The name of this system's ANSI code page, as AnsiCodePage::Named takes it.
// Linux: nl_langinfo(CODESET) of newlocale(LC_CTYPE_MASK, "", ...); "UTF-8" for the C/POSIX
// locale (ANSI_X3.4-1968) and when the user's locale cannot be loaded.
// Windows: "CP" followed by GetACP() in decimal ("CP932").
std::string SystemCodePageName();

// Decodes bytes of code page `codePage` (a name as above; never UTF-8, which storage decodes
// itself) to UTF-16, leniently: each byte that forms no character (or an incomplete sequence at
// the end) becomes U+FFFD and sets lossy = true. U+0000 and line breaks pass through unchanged.
// Linux: iconv to UTF-16LE/BE (native order). Windows: MultiByteToWideChar(cp, 0, ...).
// Throws EEncodingError only when the code page is unknown to the system.
std::u16string DecodeCodePage(const std::string& codePage, std::string_view bytes, bool& lossy);

// Encodes UTF-16 text (no unpaired surrogates: storage replaced them by U+FFFD) in code page
// `codePage`, leniently: a character the code page lacks becomes its best-fit substitute where one
// exists, otherwise the default character "?". Never fails for a known code page.
// Linux: iconv to "<codePage>//TRANSLIT", "?" where iconv still refuses a character.
// Windows: WideCharToMultiByte(cp, 0, ..., NULL, NULL).
// Throws EEncodingError only when the code page is unknown to the system.
std::string EncodeCodePage(const std::string& codePage, std::u16string_view text);

// ---- The executable ------------------------------------------------------------------------

// The running executable's full path: readlink("/proc/self/exe") on Linux,
// GetModuleFileNameW(NULL, buffer, 260) on Windows. Empty when the system does not tell.
PathString ExecutablePath();

// ---- Reading -------------------------------------------------------------------------------

// Opens the existing file fileName for reading only, reads it whole, closes it. While it is open
// others may read the file but not write it.
// Linux: open(O_RDONLY|O_NONBLOCK|O_CLOEXEC); anything but a regular file is refused (a directory,
// a FIFO that would block); a shared lock fcntl(F_OFD_SETLK, F_RDLCK) fails while another process
// holds a write lock. Windows: CreateFileW(GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING).
// Throws EFOpenError when the file cannot be opened (no such file, no access, a directory, held by
// another process for writing); EReadError when reading fails part-way.
std::string ReadWholeFile(const PathString& fileName);

// ---- Replacing -----------------------------------------------------------------------------

// One replacement of a data file, used by one save:
//   FileReplacement replacement(fileName);     // refusals, and the exclusive hold of the file
//   if (replacement.TargetExists()) { bytes = replacement.ReadTarget(); ... WriteBackup(...) }
//   replacement.Replace(newBytes);             // temp file, flushed, then renamed over the file
//   replacement.FlushDirectory();
// When anything throws, the file on disk is untouched and no temporary file is left behind (the
// destructor removes it). The file is held from the constructor to the destructor.
class FileReplacement {
public:
  // Resolves fileName when it is a symbolic link (also one that points to a file not there yet):
  // the file it points to is the one replaced, and the link stays. Then refuses, with
  // EFCreateError, what creating or truncating the file would refuse:
  //  - the directory does not exist, or is not writable;
  //  - the path names a directory or anything but a regular file;
  //  - the existing file is read-only (no write bit at all, also for root) or not writable by
  //    this user (Linux: access(W_OK)); Windows: also a file marked hidden or system;
  //  - another process holds the file: Linux takes an exclusive fcntl(F_OFD_SETLK, F_WRLCK)
  //    on the existing file, which fails while any other lock is held; Windows opens it with
  //    no sharing.
  // Then removes the temporary files "<target>.XXXXXX.tmp" that a save killed part-way left
  // beside the target, those that no save in progress holds (Linux: each live one carries an
  // OFD write lock; Windows: each live one is open without sharing).
  explicit FileReplacement(const PathString& fileName);
  // Releases the hold; removes the temporary file if Replace did not complete.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The file that is replaced: fileName with symbolic links resolved.
  const PathString& TargetPath() const noexcept;
  // Whether the file existed when the constructor ran.
  bool TargetExists() const noexcept;
  // The existing file's current bytes, read through the held handle. Throws EReadError.
  std::string ReadTarget();
  // Creates backupName as a new file (never overwriting one: returns false when the name is
  // taken) holding bytes, with the target's permission bits, flushed to disk. Throws
  // EFCreateError when it cannot be created for another reason, EWriteError when writing fails
  // (a partial backup is removed).
  bool WriteBackup(const PathString& backupName, std::string_view bytes);
  // Writes bytes to a new temporary file "<target>.XXXXXX.tmp" (six random characters) in the
  // target's directory (created exclusively,
  // readable by the owner only until it takes the target's permission bits, or the usual bits
  // of a new file when there is no target), flushes it to disk and atomically replaces the
  // target with it (Linux: rename; Windows: ReplaceFileW, or MoveFileExW with
  // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH for a new file). Throws EFCreateError
  // when the temporary file cannot be created or the target cannot be replaced, EWriteError when
  // writing or flushing does not complete; the target is then untouched.
  void Replace(std::string_view bytes);
  // After Replace: flushes the directory so that the replacement itself survives a crash
  // (Linux: fsync of the directory; Windows: nothing more to do). Throws EWriteError.
  void FlushDirectory();

private:
  struct State;  // per OS
  std::unique_ptr<State> state_;
};

}  // namespace noruteka::os

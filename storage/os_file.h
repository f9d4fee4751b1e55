// The operating-system calls of storage, behind one interface: os_posix.cpp on Linux, os_win32.cpp on Windows.
// Internal to storage: only storage's own .cpp files include this header.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/path_string.h"
#include "text/memo_units.h"

namespace noruteka::os {

// ---- Code pages ----------------------------------------------------------------------------

// The name of this system's ANSI code page, as AnsiCodePage::Named takes it: on Linux the
// character set of the user's locale, "UTF-8" for the C and POSIX locales and for a locale that
// cannot be loaded; on Windows "CP" and the code page's number ("CP932").
std::string SystemCodePageName();

// Converts bytes of code page `codePage` (a name as above; never UTF-8, which storage decodes
// itself) to a memo's units, piece by piece, leniently: each byte that forms no character becomes
// U+FFFD and sets lossy = true. U+0000 and line breaks pass through unchanged. One decoder
// serves all the pieces of one text, so a stateful code page keeps its shift state from one piece
// to the next.
class CodePageDecoder {
public:
  // Throws EEncodingError when the code page is unknown to the system.
  CodePageDecoder(const std::string& codePage, MemoUnits units);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;
  // Appends the characters of bytes to out (UTF-16 in this machine's order, or well-formed UTF-8:
  // the overload of the units given to the constructor) and returns how many bytes it took.
  // Unless last, bytes at the end that may begin a character finished by the next piece are not
  // taken: the caller hands them again, in front of the next piece. When last, every byte is
  // taken, and bytes that end inside a character become one U+FFFD.
  std::size_t Decode(std::string_view bytes, bool last, std::u16string& out, bool& lossy);
  std::size_t Decode(std::string_view bytes, bool last, std::string& out, bool& lossy);

private:
  struct State;  // per OS
  std::unique_ptr<State> state_;
};

// Converts text to code page `codePage`, piece by piece, leniently: a character the code page
// lacks becomes its best-fit substitute where one exists, otherwise the default character "?".
// The text is UTF-16 without unpaired surrogates, or well-formed UTF-8 (storage replaced what
// stands for no character by U+FFFD): the overload of the units given to the constructor. Never
// fails for a known code page. One encoder serves all the pieces of one text.
class CodePageEncoder {
public:
  // Throws EEncodingError when the code page is unknown to the system.
  CodePageEncoder(const std::string& codePage, MemoUnits units);
  ~CodePageEncoder();
  CodePageEncoder(const CodePageEncoder&) = delete;
  CodePageEncoder& operator=(const CodePageEncoder&) = delete;
  // Appends the bytes of text to out.
  void Encode(std::u16string_view text, std::string& out);
  void Encode(std::string_view utf8, std::string& out);
  // Appends what a stateful code page still owes at the end of the text (a shift back).
  void Finish(std::string& out);

private:
  struct State;  // per OS
  std::unique_ptr<State> state_;
};

// ---- Reading -------------------------------------------------------------------------------

// The data file opened for reading only, read from its start to its end in pieces. While it is
// open others may read the file but not write it, and opening fails while another process
// writes it. Anything but a regular file is refused without waiting (a directory, a FIFO).
class FileReader {
public:
  // Throws EFOpenError when the file cannot be opened (no such file, no access, a directory, held
  // by another process for writing).
  explicit FileReader(const PathString& fileName);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  // The file's size when it was opened: a hint, the file may still end sooner or later.
  std::uint64_t Size() const noexcept;
  // Reads the next bytes into `into`, filling it unless the file ends first; returns how many
  // (0 at the end). Throws EReadError when reading fails.
  std::size_t Read(std::span<char> into);

private:
  struct State;  // per OS
  std::unique_ptr<State> state_;
};

// ---- Replacing -----------------------------------------------------------------------------

// One replacement of a data file, used by one save:
//   FileReplacement replacement(fileName);     // refusals, and the exclusive hold of the file
//   if (replacement.TargetExists()) { replacement.ReadTarget(hash); ... CopyTargetTo(backupName) }
//   replacement.Write(piece); ...              // the new bytes, piece by piece, into a temp file
//   replacement.Replace();                     // the temp file flushed, then renamed over the file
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
  //    this user; on Windows also a file marked hidden or system;
  //  - another process holds the file: one reading or saving it through this interface (on
  //    Windows, any process that has it open).
  // Then removes the temporary files "<target>.XXXXXX.tmp" that a save killed part-way left
  // beside the target, those that no save in progress holds.
  explicit FileReplacement(const PathString& fileName);
  // Releases the hold; removes the temporary file if Replace did not complete.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The file that is replaced: fileName with symbolic links resolved.
  const PathString& TargetPath() const noexcept;
  // Whether the file existed when the constructor ran.
  bool TargetExists() const noexcept;
  // Hands the existing file's current bytes, read from its start through the held handle, to
  // sink piece by piece (a buffer of about 1 MiB, reused). Throws EReadError.
  void ReadTarget(const std::function<void(std::string_view piece)>& sink);
  // Creates backupName as a new file (never overwriting one: returns false when the name is
  // taken) holding a copy of the existing file's bytes, copied piece by piece, with the target's
  // permission bits, flushed to disk. Throws EFCreateError when it cannot be created for another
  // reason, EReadError or EWriteError when copying fails (a partial backup is removed).
  bool CopyTargetTo(const PathString& backupName);
  // Appends bytes to the new file: a temporary file "<target>.XXXXXX.tmp" (six random
  // characters) in the target's directory, created exclusively by the first call (readable by the
  // owner only until it takes the target's permission bits, or the usual bits of a new file when
  // there is no target). Throws EFCreateError when the temporary file cannot be created,
  // EWriteError when writing does not complete; the target is then untouched.
  void Write(std::string_view bytes);
  // Flushes the new file to disk (an empty one when Write was never called) and atomically
  // replaces the target with it. Throws EFCreateError when the target cannot be replaced,
  // EWriteError when flushing does not complete; the target is then untouched.
  void Replace();
  // After Replace: makes sure the replacement itself survives a crash, where Replace has not
  // already. Throws EWriteError.
  void FlushDirectory();

private:
  struct State;  // per OS
  std::unique_ptr<State> state_;
};

}  // namespace noruteka::os

// The memo data file: the memo's text read from it and written back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/path_string.h"
#include "memo/memo_format.h"
#include "memo/memo_text.h"
#include "storage/bytes_fingerprint.h"
#include "storage/code_page.h"
#include "storage/file_system.h"
#include "storage/memo_bytes_decoder.h"
#include "storage/memo_bytes_encoder.h"
#include "text/byte_order_mark.h"
#include "text/text_encoding.h"

namespace noruteka {

// What this run knows of the data file besides the format its memo carries.
struct MemoDiskRecord {
  // The code page of a file without a mark.
  AnsiCodePage CodePage = AnsiCodePage::System();
  // The bytes on disk that the memo's text stands for: set when ReadMemoFile loaded the file
  // faithfully (nothing replaced or dropped) and after every save; empty otherwise. WriteMemoFile
  // keeps the file on disk as a backup when its bytes are not these.
  std::optional<BytesFingerprint> DiskBytes;
  // The file that held DiskBytes when they were read or written (its identity, size and time),
  // for a recovery log that builds on those bytes.
  fs::FileStatus DiskFile;
  // Whether DiskFile's identity, size and time alone tell a later change of the file by another
  // program (FileStatusTellsChanges): a save then reads the file on disk only when they differ.
  // Otherwise (times too coarse, or a change could fall within the clock tick of the read) the
  // save reads and hashes the file to tell.
  bool DiskFileTellsChanges = false;
};

// Reads fileName into the memo: detects the mark from the first bytes, records format.Encoding,
// then reads the file in pieces (pieceBytes at a time), decodes each one with the line-break rule
// (CR LF everywhere) straight into the memo's units and appends its text to one replacement of
// the memo's text (BeginReplace),
// committed only once the whole file decoded. The file's bytes and its whole text are never held
// together. Throws EFOpenError (cannot open), EReadError, EEncodingError (bytes after a mark that
// do not decode), or the memo's EInvalidOperation; the memo then keeps its text. The file is
// reached through the user's own links only: another user's link reads as no file at all. A file
// that another process is saving is read once that save ends (HeldFileWait says how long at most).
void ReadMemoFile(fs::FileSystem& files, MemoText& memo, MemoFormat& format, MemoDiskRecord& disk,
                  const PathString& fileName, std::size_t pieceBytes = MemoBytesDecoder::kDefaultPieceBytes);

// Whether a file's status taken at `now` (on the file system's clock) tells every later change of
// the file: its time is finer than a second (FAT, and some shares, keep whole or even seconds) and
// at least two seconds old, so that any later write stamps a time of its own. A file changed within
// the clock tick of the look could keep its time.
bool FileStatusTellsChanges(const fs::FileStatus& status, std::int64_t now) noexcept;

// Writes the memo's whole text to fileName in the recorded encoding (or the default one), with
// the mark when WriteBOM. The text is taken from the memo piece by piece (ReadText) and encoded
// straight into a temporary file beside fileName; the file is replaced only once the new bytes
// are on disk. Bytes on disk that the memo does not stand for are kept first, copied piece by
// piece, as "<name>.YYYYMMDD-HHMMSS.bak"; the file, its size and its time as recorded tell that
// they are where disk.DiskFileTellsChanges, and otherwise the file is read and hashed to tell.
// Throws EFCreateError (the file cannot be replaced: read-only, held by another process, no such
// directory, ...), EReadError (the bytes on disk cannot be read for the backup) or EWriteError
// (writing did not complete); the file is then untouched. beforeReplace, when given, is told the
// fingerprint of the new bytes once they are on disk, just before they replace the file (the
// recovery log records it there).
void WriteMemoFile(fs::FileSystem& files, const MemoText& memo, const MemoFormat& format, MemoDiskRecord& disk,
                   const PathString& fileName,
                   const std::function<void(const BytesFingerprint& written)>& beforeReplace = {});

}  // namespace noruteka

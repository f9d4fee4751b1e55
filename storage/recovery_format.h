// The recovery log's format: what the memo's data file was when read, then the memo's edits, each record checked.
//
// The log ".test.txt.recovery" lies beside the data file (a second run at the same time writes
// ".test.txt.recovery-2", and so on). It matters only after a run that ended without saving its
// memo (a crash, a kill, a power cut): the next run rebuilds that run's text from it. All numbers
// are little-endian.
//
//   header   "NRTKRECV"                 8 bytes, the magic
//            version                    u32: 2 (version 1 is read too, see below)
//            units                      u8: 0 the memo's text is UTF-8, 1 UTF-16 (two bytes a unit)
//            base                       u8: 0 the first record is a full copy of the text;
//                                           1 the text of the data file's bytes recorded below
//            encoding                   u8: 0 none recorded, else its row's StoredCode (encoding_table.h):
//                                           1 ANSI, 2 UTF-8, 3 UTF-16 LE, 4 UTF-16 BE
//            write mark                 u8: 0 or 1
//            has disk bytes             u8: 0 or 1, whether the next two stand for the file
//            disk bytes size, hash      u64, u64: the BytesFingerprint of the data file's bytes
//                                           that the memo's text stood for when read or saved
//            base units                 u64: the length of the base's text in units (version 1:
//                                           the data file's time, which nothing reads)
//            code page length, name     u16, bytes: the code page of a file without a mark
//            checksum                   u32: CRC-32 of every header byte before it
//   records  length                     u32: the bytes of the body
//            checksum                   u32: CRC-32 of the body
//            body                       u8 kind, then
//                                         kind 1, a full copy: the whole text
//                                         kind 2, an edit: u64 position, u64 units removed, the
//                                         text inserted (positions and counts in the memo's units)
//                                         kind 3, a save mark: u64 size, u64 hash, the fingerprint
//                                         of the bytes a save is about to put in the data file,
//                                         which hold every record before the mark
//
// A log whose base is the data file's bytes finds them in its base file ("<log>.base", a second
// name of the data file made when the log started, which outlives a later replacement of the
// data file), or else in the data file itself, as long as their fingerprint is the one recorded.
// The fingerprint's function is fixed by the format's version (bytes_fingerprint.h).
//
// A record whose length runs past the end, whose checksum fails, or that does not fit the text
// (an edit past its end) ends the valid part: what follows is a torn tail or damage, and is not
// applied. A log is only ever appended to; it starts afresh through a whole replacement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/bytes_fingerprint.h"
#include "text/memo_units.h"
#include "text/text_encoding.h"

namespace noruteka {

inline constexpr std::uint32_t kRecoveryVersion = 2;

// What the header says of the memo and of its data file.
struct RecoveryHeader {
  std::uint32_t Version = kRecoveryVersion;
  MemoUnits Units = MemoUnits::Utf16;
  // True: the text starts as the data file's text (its bytes are DiskBytes, BaseUnits long);
  // false: the first record is a full copy.
  bool BaseIsDataFile = false;
  std::optional<TextEncoding> Encoding;
  bool WriteBom = true;
  std::optional<BytesFingerprint> DiskBytes;
  // The base text's length in units; unknown (0) in a log of version 1.
  std::uint64_t BaseUnits = 0;
  std::string CodePage;
};

// CRC-32 (the polynomial of zlib and PNG) of bytes, continued from crc.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0) noexcept;

// Appends the header, a full copy of the text, one edit (the text in the memo's units, as bytes),
// or a save mark.
void AppendRecoveryHeader(std::string& out, const RecoveryHeader& header);
void AppendRecoveryCopy(std::string& out, std::string_view text);
void AppendRecoveryEdit(std::string& out, std::uint64_t position, std::uint64_t removed, std::string_view inserted);
void AppendRecoverySaveMark(std::string& out, const BytesFingerprint& saved);

// One edit as the log holds it; Inserted views the log's bytes.
struct RecoveryEdit {
  std::uint64_t Position = 0;
  std::uint64_t Removed = 0;
  std::string_view Inserted;
};

// A log read record by record, without its text rebuilt. Views into the log's bytes.
struct RecoveryLog {
  RecoveryHeader Header;
  // The last full copy, and the edits after it (all of them when the base is the data file).
  std::optional<std::string_view> Copy;
  std::vector<RecoveryEdit> Edits;
  // The fingerprint of a save mark that is the last valid record: a save was about to put every
  // edit before it in the data file.
  std::optional<BytesFingerprint> SaveMark;
  std::size_t Records = 0;     // the valid records
  std::size_t ValidBytes = 0;  // where the valid part ends
  // Something of the file was left out: a torn tail, a damaged record.
  bool Damaged = false;
};

// Reads a log's header and records. Empty when it holds no usable header (an empty file,
// garbage, another version) or no base (neither a copy nor the data file). An edit that does not
// fit the text it applies to (when the text's length is known: a copy, or a base of version 2)
// ends the valid part. Never throws for any bytes but std::bad_alloc.
std::optional<RecoveryLog> ParseRecoveryLog(std::string_view file);

// Applies a log's edits to its base text (in the header's units, as bytes), in order, up to the
// first that does not fit (past the end); returns how many it applied.
std::size_t ApplyRecoveryEdits(const RecoveryLog& log, std::string& text);

}  // namespace noruteka

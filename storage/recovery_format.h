// The recovery file's format: what the memo's data file was when read, then the memo's edits, each record checked.
//
// The recovery file ".test.txt.recovery" lies beside the data file. It matters only after a run
// that ended without saving its memo (a crash, a kill, a power cut): the next run rebuilds that
// run's text from it. All numbers are little-endian.
//
//   header   "NRTKRECV"                 8 bytes, the magic
//            version                    u32, kRecoveryVersion; another version is not read
//            units                      u8: 0 the memo's text is UTF-8, 1 UTF-16 (two bytes a unit)
//            base                       u8: 0 the first record is a full copy of the text;
//                                           1 the text of the data file as recorded below
//            encoding                   u8: 0 none recorded, else 1 + TextEncoding
//            write mark                 u8: 0 or 1
//            has disk bytes             u8: 0 or 1, whether the next two stand for the file
//            disk bytes size, hash      u64, u64: the BytesFingerprint of the data file's bytes
//                                           that the memo's text stood for when read
//            modified                   i64: the data file's modification time then (ns), or 0
//            code page length, name     u16, bytes: the code page of a file without a mark
//            checksum                   u32: CRC-32 of every header byte before it
//   records  length                     u32: the bytes of the body
//            checksum                   u32: CRC-32 of the body
//            body                       u8 kind, then
//                                         kind 1, a full copy: the whole text
//                                         kind 2, an edit: u64 position, u64 units removed, the
//                                         text inserted (positions and counts in the memo's units)
//
// A record whose length runs past the end, whose checksum fails, or that does not fit the text
// (an edit past its end) ends the valid part: what follows is a torn tail or damage, and is
// not applied. A log is only ever appended to; it starts afresh through a whole replacement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/bytes_fingerprint.h"
#include "text/memo_units.h"
#include "text/text_encoding.h"

namespace noruteka {

inline constexpr std::uint32_t kRecoveryVersion = 1;

// What the header says of the memo and of its data file.
struct RecoveryHeader {
  MemoUnits Units = MemoUnits::Utf16;
  // True: the text starts as the data file's text (its bytes are DiskBytes); false: the first
  // record is a full copy.
  bool BaseIsDataFile = false;
  std::optional<TextEncoding> Encoding;
  bool WriteBom = true;
  std::optional<BytesFingerprint> DiskBytes;
  std::int64_t Modified = 0;
  std::string CodePage;
};

// CRC-32 (the polynomial of zlib and PNG) of bytes, continued from crc.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0) noexcept;

// Appends the header, a full copy of the text, or one edit (the text in the memo's units, as bytes).
void AppendRecoveryHeader(std::string& out, const RecoveryHeader& header);
void AppendRecoveryCopy(std::string& out, std::string_view text);
void AppendRecoveryEdit(std::string& out, std::uint64_t position, std::uint64_t removed, std::string_view inserted);

// The file's text rebuilt: the header, the text (in the memo's units, as bytes), and whether
// anything of the file was left unused (a torn tail, a damaged record, an edit that does not fit).
struct RecoveredText {
  RecoveryHeader Header;
  std::string Text;
  std::size_t Records = 0;  // the records applied
  bool Damaged = false;
};

// Reads a recovery file. Empty when it holds no usable header (an empty file, garbage, another
// version), or when its text needs the data file's text (BaseIsDataFile) and dataFileText gives
// none. dataFileText is asked at most once, after the header was read, and returns the data
// file's text in the header's units when its bytes are still the header's DiskBytes. Never throws
// for any bytes but std::bad_alloc.
std::optional<RecoveredText> ReadRecovery(
    std::string_view file, const std::function<std::optional<std::string>(const RecoveryHeader&)>& dataFileText);

}  // namespace noruteka

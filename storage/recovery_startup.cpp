// The start's recovery: ended runs' logs claimed while no one holds them, brought back once, kept aside once.
#include "storage/recovery_startup.h"

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/path_parts.h"
#include "storage/backup_file.h"
#include "storage/bytes_fingerprint.h"
#include "storage/code_page.h"
#include "storage/memo_bytes_encoder.h"
#include "storage/recovery_dropped_text.h"
#include "storage/recovery_rebuild.h"

namespace noruteka {
namespace {

// A file's whole bytes, read through the seam; empty when it cannot be read.
std::optional<std::string> ReadWhole(fs::File& file) {
  std::string bytes(static_cast<std::size_t>(file.Status().Size), '\0');
  std::size_t got = 0;
  if (!file.Read(0, std::span<char>(bytes), got).Ok()) return std::nullopt;
  bytes.resize(got);
  // A file that grew since its size was taken is read to its end.
  for (char more[4096];;) {
    std::size_t extra = 0;
    if (!file.Read(bytes.size(), std::span<char>(more), extra).Ok()) return std::nullopt;
    if (extra == 0) return bytes;
    bytes.append(more, extra);
  }
}

// The fingerprint of the data file's bytes as they are now (through the user's own links), or
// none when it cannot be read.
std::optional<BytesFingerprint> DataFileBytes(fs::FileSystem& files, const PathString& dataFile) {
  const fs::Resolved resolved = files.ResolveUsersLinks(dataFile);
  if (resolved.ForeignLink) return std::nullopt;
  fs::Result result;
  const std::unique_ptr<fs::File> file = files.Open(resolved.Path, fs::Access::Read, fs::Hold::Readers, result);
  if (!file) return std::nullopt;
  BytesHasher hasher;
  std::vector<char> buffer(1 << 20);
  for (std::uint64_t at = 0;;) {
    std::size_t got = 0;
    if (!file->Read(at, std::span<char>(buffer), got).Ok()) return std::nullopt;
    if (got == 0) return hasher.Fingerprint();
    hasher.Add(std::string_view(buffer.data(), got));
    at += got;
  }
}

// The code page a log names for a text without a mark, when this system can convert it; a log
// written on another system may name one this one lacks, and the text then follows this
// system's rule for a file without a mark (fallback), so that it can still be saved.
AnsiCodePage CodePageOfLog(const RecoveryHeader& header, const AnsiCodePage& fallback) {
  try {
    AsciiPassesThrough(header.CodePage);  // throws for a code page this system does not know
    return AnsiCodePage::Named(header.CodePage);
  } catch (const EEncodingError&) {
    return fallback;
  }
}

// Whether a backup beside `of` ("<of>.*.bak") already holds exactly these bytes: a start that a
// kill cut short after it kept them (and before the log they came from went or was replaced)
// keeps them only once.
bool AlreadyKept(fs::FileSystem& files, const PathString& of, std::string_view bytes) {
  const PathString folder = FolderOf(of);
  PathString prefix = NameOf(of);
  prefix.append(PathFromAscii("."));
  for (const PathString& name : files.List(folder, prefix)) {
    if (!name.ends_with(PathFromAscii(".bak"))) continue;
    const PathString path = JoinPath(folder, name);
    if (files.Status(path).Size != bytes.size()) continue;
    fs::Result result;
    const std::unique_ptr<fs::File> file = files.Open(path, fs::Access::Read, fs::Hold::Shared, result);
    if (!file) continue;
    const std::optional<std::string> kept = ReadWhole(*file);
    if (kept && *kept == bytes) return true;
  }
  return false;
}

// Keeps bytes as "<of>.YYYYMMDD-HHMMSS.bak", unless a backup there holds them already. False when
// they could not be kept.
bool KeepBytesOnce(fs::FileSystem& files, const PathString& of, std::string_view bytes) noexcept {
  try {
    if (AlreadyKept(files, of, bytes)) return true;
    KeepBackup(files, of, nullptr, [&](fs::File& backup) { return backup.Append(bytes); });
    return true;
  } catch (...) {
    return false;
  }
}

// Keeps a log's bytes as "<log>.YYYYMMDD-HHMMSS.bak". False when it could not be kept.
bool KeepLogBackup(fs::FileSystem& files, const PathString& log, std::string_view bytes) noexcept {
  return KeepBytesOnce(files, log, bytes);
}

// Keeps the text a log describes beside the data file, encoded as that run would have saved it.
// False when it could not be kept.
bool KeepTextBackup(fs::FileSystem& files, const PathString& dataFile, const RecoveryLog& log,
                    const std::string& text) noexcept {
  try {
    const RecoveryHeader& header = log.Header;
    std::string encoded;
    MemoBytesEncoder encoder(header.Encoding.value_or(TextEncoding::Ansi), header.WriteBom,
                             CodePageOfLog(header, AnsiCodePage::System()), header.Units,
                             [&](std::string_view bytes) { encoded.append(bytes); });
    if (header.Units == MemoUnits::Utf8) {
      encoder.Encode(std::string_view(text));
    } else {
      encoder.Encode(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size() / 2));
    }
    encoder.Finish();
    return KeepBytesOnce(files, dataFile, encoded);
  } catch (...) {
    return false;
  }
}

// Removes what a slot holds of a log that is done with: the log first, and for good, before its
// base, so that no crash leaves a log without the bytes it builds on. The log is removed through
// its hold, so the name that goes is the one of the file read.
void RemoveLog(fs::FileSystem& files, EndedLog& log) {
  const RecoverySlotNames& names = log.Claim->Names();
  const bool removed = log.File && files.RemoveHeld(names.Log, *log.File).Ok();
  log.File.reset();
  if (removed) files.FlushFolder(FolderOf(names.Log));
  RemoveSlotFile(files, names.Base);
}

// Claims the slots of the runs that ended and reads their logs, in the slots' order. A log that
// someone still holds is a live run's (one whose lock file went, or a copy of the earlier version,
// which held only its log) and is left alone. What such a run left without a log goes; a name
// where a log should be that is no regular file (a link), or a log that cannot be read, is left
// alone; a log that holds nothing usable (another version, garbage) is kept as a backup before it
// goes.
std::vector<EndedLog> ClaimEndedLogs(fs::FileSystem& files, const PathString& dataFile) {
  std::vector<EndedLog> ended;
  for (const int slot : SlotsInUse(files, dataFile)) {
    EndedLog log;
    log.Claim = RecoveryClaim::Take(files, dataFile, slot);
    if (!log.Claim) continue;
    const RecoverySlotNames& names = log.Claim->Names();
    fs::Result result;
    log.File = files.Open(names.Log, fs::Access::ReadAppend, fs::Hold::Alone, result);
    if (!log.File) {
      if (result.Cause == fs::Fault::NotFound) RemoveSlotFile(files, names.Base);
      continue;
    }
    std::optional<std::string> bytes = ReadWhole(*log.File);
    if (!bytes) continue;
    // The bytes stay put: the log's records view them.
    log.Bytes = std::make_unique<std::string>(std::move(*bytes));
    std::optional<RecoveryLog> parsed = ParseRecoveryLog(*log.Bytes);
    if (!parsed) {
      if (KeepLogBackup(files, names.Log, *log.Bytes)) RemoveLog(files, log);
      continue;
    }
    log.Log = std::move(*parsed);
    ended.push_back(std::move(log));
  }
  return ended;
}

// The log's text into the memo; false, with the log kept as a backup and gone, when its base is
// gone or the memo refused the text. A damaged log is kept as a backup too.
bool OpenInMemo(fs::FileSystem& files, const PathString& dataFile, EndedLog& log, MemoText& memo) {
  const RecoverySlotNames& names = log.Claim->Names();
  bool rebuilt = false;
  try {
    rebuilt = RebuildRecoveredText(files, RecoveryBaseFiles{names.Base, dataFile}, log.Log, memo);
  } catch (...) {
    rebuilt = false;
  }
  if (!rebuilt) {
    if (KeepLogBackup(files, names.Log, *log.Bytes)) RemoveLog(files, log);
    return false;
  }
  if (log.Log.Damaged) KeepLogBackup(files, names.Log, *log.Bytes);
  return true;
}

// A further run's text, kept beside the data file as that run would have saved it (or its log as
// it is, when its base is gone); then its log goes. A log that cannot be kept stays.
void KeepAside(fs::FileSystem& files, const PathString& dataFile, EndedLog& log) {
  const RecoverySlotNames& names = log.Claim->Names();
  const std::optional<std::string> text = RecoveredTextBytes(files, RecoveryBaseFiles{names.Base, dataFile}, log.Log);
  const bool kept =
      text ? KeepTextBackup(files, dataFile, log.Log, *text) : KeepLogBackup(files, names.Log, *log.Bytes);
  if (kept) RemoveLog(files, log);
}

}  // namespace

bool BringBackEndedRuns(fs::FileSystem& files, const PathString& dataFile, MemoText& memo, MemoFormat& format,
                        MemoDiskRecord& disk, const std::function<void(EndedLog log)>& goOn) {
  std::vector<EndedLog> ended = ClaimEndedLogs(files, dataFile);
  std::optional<std::optional<BytesFingerprint>> dataBytes;  // read once, when a save mark asks
  bool recovered = false;
  for (EndedLog& log : ended) {
    if (log.Log.SaveMark) {
      if (!dataBytes) dataBytes = DataFileBytes(files, dataFile);
      if (*dataBytes && **dataBytes == *log.Log.SaveMark) {
        // Its run's save put every edit in the data file: nothing to bring back.
        RemoveLog(files, log);
        continue;
      }
    }
    if (recovered) {
      KeepAside(files, dataFile, log);
    } else if (OpenInMemo(files, dataFile, log, memo)) {
      recovered = true;
      const RecoveryHeader& header = log.Log.Header;
      format.Encoding = header.Encoding;
      format.WriteBOM = header.WriteBom;
      disk.CodePage = CodePageOfLog(header, disk.CodePage);
      // The save keeps the data file as a backup unless its bytes are still those the earlier
      // run's memo stood for, and also when the text brought back dropped some of the data
      // file's text: that run could have undone it (an accidental 削除), this one cannot.
      disk.DiskBytes = header.DiskBytes;
      if (disk.DiskBytes && RecoveredTextDropsDataFileText(files, dataFile, log.Log, memo, disk.CodePage)) {
        disk.DiskBytes.reset();
      }
      disk.DiskFile = fs::FileStatus{};
      goOn(std::move(log));
    }
  }
  return recovered;
}

}  // namespace noruteka

// RecoveryJournal: the texts of runs that ended without saving brought back at start, and this run's edits logged.
#include "storage/recovery_journal.h"

#include <algorithm>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "base/path_parts.h"
#include "storage/backup_file.h"
#include "storage/code_page.h"
#include "storage/memo_bytes_encoder.h"
#include "storage/memo_place.h"
#include "storage/recovery_dropped_text.h"
#include "storage/recovery_rebuild.h"

namespace noruteka {
namespace {

std::string_view BytesOf(MemoPiece piece) noexcept {
  return std::visit(
      [](auto units) {
        return std::string_view(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(units[0]));
      },
      piece);
}

// The memo's text as bytes of its units.
std::string TextBytes(const MemoText& memo) {
  std::string text;
  memo.ReadText([&text](MemoPiece piece) { text.append(BytesOf(piece)); });
  return text;
}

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
  const std::unique_ptr<fs::File> file = files.Open(resolved.Path, false, fs::Hold::Readers, result);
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
    const std::unique_ptr<fs::File> file = files.Open(path, false, fs::Hold::Shared, result);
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
    log.File = files.Open(names.Log, true, fs::Hold::Alone, result);
    if (!log.File) {
      if (result.Kind == fs::Fault::NotFound) RemoveSlotFile(files, names.Base);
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

RecoveryJournal::RecoveryJournal(fs::FileSystem& files, PathString dataFile, RecoverySettings settings)
    : files_(files), dataFile_(std::move(dataFile)), settings_(settings) {}

RecoveryJournal::~RecoveryJournal() { Close(); }

bool RecoveryJournal::Recover(MemoText& memo, MemoFormat& format, MemoDiskRecord& disk) noexcept {
  try {
    std::vector<EndedLog> ended = ClaimEndedLogs(files_, dataFile_);
    std::optional<std::optional<BytesFingerprint>> dataBytes;  // read once, when a save mark asks
    bool recovered = false;
    for (EndedLog& log : ended) {
      if (log.Log.SaveMark) {
        if (!dataBytes) dataBytes = DataFileBytes(files_, dataFile_);
        if (*dataBytes && **dataBytes == *log.Log.SaveMark) {
          // Its run's save put every edit in the data file: nothing to bring back.
          RemoveLog(files_, log);
          continue;
        }
      }
      if (recovered) {
        KeepAside(files_, dataFile_, log);
      } else if (OpenInMemo(files_, dataFile_, log, memo)) {
        recovered = true;
        const RecoveryHeader& header = log.Log.Header;
        format.Encoding = header.Encoding;
        format.WriteBOM = header.WriteBom;
        disk.CodePage = CodePageOfLog(header, disk.CodePage);
        // The save keeps the data file as a backup unless its bytes are still those the earlier
        // run's memo stood for, and also when the text brought back dropped some of the data
        // file's text: that run could have undone it (an accidental 削除), this one cannot.
        disk.DiskBytes = header.DiskBytes;
        if (disk.DiskBytes && RecoveredTextDropsDataFileText(files_, dataFile_, log.Log, memo, disk.CodePage)) {
          disk.DiskBytes.reset();
        }
        disk.DiskFile = fs::FileStatus{};
        GoOnWith(std::move(log), memo.Units());
        header_.CodePage = disk.CodePage.Name();
      }
    }
    return recovered;
  } catch (...) {
    return false;
  }
}

void RecoveryJournal::GoOnWith(EndedLog log, MemoUnits memoUnits) {
  const RecoveryHeader& header = log.Log.Header;
  claim_ = std::move(log.Claim);
  // The log goes on where it ended, unless it cannot: damaged, of the other system's units, of the
  // earlier version, or built on a data file that has no second name. A new log then holds the
  // text from the start (Watch).
  const bool baseKept = !header.BaseIsDataFile || files_.Status(claim_->Names().Base).Type == fs::Kind::Regular;
  // The log stays held either way: a new one replaces it under the same hold.
  std::unique_ptr<fs::File> file = std::move(log.File);
  if (!log.Log.Damaged && header.Units == memoUnits && header.Version == kRecoveryVersion && baseKept) {
    // What the run that ended wrote may still be only in the system's cache, and its log's name not
    // yet on the disk: both are made durable before this run builds on them.
    file->Flush();
    files_.FlushFolder(FolderOf(claim_->Names().Log));
    header_ = header;
    logLive_ = true;
    logOnBase_ = header.BaseIsDataFile;
    editBytes_ = log.Bytes->size();
  } else {
    freshLogDue_ = true;
  }
  writer_ = std::make_unique<RecoveryWriter>(files_, claim_->Names(), std::move(file), settings_.Gather,
                                             settings_.RetryAfter);
}

RecoveryHeader RecoveryJournal::HeaderOfText() const {
  RecoveryHeader header = header_;
  header.Version = kRecoveryVersion;
  header.Units = units_;
  header.BaseIsDataFile = false;
  header.BaseUnits = 0;
  return header;
}

void RecoveryJournal::Watch(MemoText& memo, const MemoFormat& format, const MemoDiskRecord& disk, bool textIsDataFile) {
  memo_ = &memo;
  units_ = memo.Units();
  unitBytes_ = units_ == MemoUnits::Utf8 ? 1 : 2;
  if (!logLive_) {
    header_.Encoding = format.Encoding;
    header_.WriteBom = format.WriteBOM;
    header_.CodePage = disk.CodePage.Name();
    header_.DiskBytes = disk.DiskBytes;
  }
  // The text's size, and a copy of a small one: read now, never from inside an edit's notice. A
  // large text is not read out at all: the memo tells its length.
  textUnits_ = memo.UnitCount();
  if (textUnits_ * unitBytes_ <= settings_.CopyLimitBytes) copy_.emplace(TextBytes(memo));
  if (textIsDataFile && disk.DiskBytes && disk.DiskFile.Type == fs::Kind::Regular) {
    fileBase_ = FileBase{*disk.DiskBytes, disk.DiskFile, textUnits_, false};
  }
  recording_ = true;
  if (freshLogDue_) {
    // The text came from a log that cannot go on: a new one holds it before any edit.
    StartLog(nullptr);
  } else if (!copy_ && fileBase_ && TakeSlot()) {
    // A large memo's base gets its second name now, while the data file is the one just read.
    writer_->LinkBase(files_.ResolveUsersLinks(dataFile_).Path, fileBase_->File, fileBase_->Bytes);
    fileBase_->Linked = true;
  }
  memo.WatchEdits([this](const MemoEdit& edit) { Record(edit); });
}

bool RecoveryJournal::TakeSlot() noexcept {
  if (writer_) return true;
  // Every slot taken, or none could be made: tried again a while later (another copy may have
  // closed, the disk may have room again), never at every key.
  const auto now = std::chrono::steady_clock::now();
  if (now < nextSlotTry_) return false;
  nextSlotTry_ = now + settings_.RetryAfter;
  try {
    MakeMemoFolder(files_, dataFile_);
    for (int slot = 1; slot <= kMostRecoverySlots && !claim_; ++slot) {
      claim_ = RecoveryClaim::Take(files_, dataFile_, slot);
      // A log in a free slot is a run's that ended after this one started: the next start's.
      if (claim_ && files_.Status(claim_->Names().Log).Type != fs::Kind::Missing) claim_.reset();
    }
    if (!claim_) return false;
    RemoveSlotFile(files_, claim_->Names().Base);  // left by a run that ended
    writer_ =
        std::make_unique<RecoveryWriter>(files_, claim_->Names(), nullptr, settings_.Gather, settings_.RetryAfter);
    return true;
  } catch (...) {
    claim_.reset();
    return false;
  }
}

void RecoveryJournal::StartLog(const MemoEdit* edit) {
  UnsentLog log;
  const bool small = copy_ && textUnits_ * unitBytes_ <= settings_.CopyLimitBytes;
  if (fileBase_ && edit != nullptr && !small) {
    // The first edit since the text was the data file's bytes: the log builds on them.
    RecoveryHeader header = HeaderOfText();
    header.BaseIsDataFile = true;
    header.DiskBytes = fileBase_->Bytes;
    header.BaseUnits = fileBase_->Units;
    AppendRecoveryHeader(log.Content, header);
    AppendRecoveryEdit(log.Content, edit->Position, edit->Removed, BytesOf(edit->Inserted));
    log.Base = fileBase_;
  } else {
    // A copy: the journal's own, or, of a large text that stands for no file's bytes (rare: a
    // lossy load), the memo's text read now.
    AppendRecoveryHeader(log.Content, HeaderOfText());
    AppendRecoveryCopy(log.Content, copy_ ? copy_->Text() : TextBytes(*memo_));
  }
  // The base serves the log that starts on it, and the data file's bytes it names, no later one.
  fileBase_.reset();
  unsent_ = std::move(log);
  logLive_ = true;
  freshLogDue_ = false;
  editBytes_ = 0;
  SendLog();
}

void RecoveryJournal::SendLog() {
  if (!TakeSlot()) return;
  if (unsent_->Base && !unsent_->Base->Linked) {
    writer_->LinkBase(files_.ResolveUsersLinks(dataFile_).Path, unsent_->Base->File, unsent_->Base->Bytes);
  }
  logOnBase_ = unsent_->Base.has_value();
  writer_->Start(std::move(unsent_->Content));
  unsent_.reset();
}

void RecoveryJournal::Record(const MemoEdit& edit) noexcept {
  if (!recording_) return;
  try {
    saved_ = false;
    const std::string_view inserted = BytesOf(edit.Inserted);
    textUnits_ = textUnits_ - std::min(textUnits_, edit.Removed) + inserted.size() / unitBytes_;
    if (copy_) {
      copy_->Replace(static_cast<std::size_t>(edit.Position * unitBytes_),
                     static_cast<std::size_t>(edit.Removed * unitBytes_), inserted);
      // A text that outgrew its copy by far is logged by its edits alone from now on.
      if (copy_->Size() > 2 * settings_.CopyLimitBytes) copy_.reset();
    }
    // A log whose bytes were lost beyond the writer's own repair starts again, whole; so does one
    // built on the data file's bytes that got no base of its own, which the next save of the data
    // file (another copy's) would take away.
    if (writer_ && !unsent_ && (writer_->NeedsText() || (logOnBase_ && writer_->BaseMissing()))) logLive_ = false;
    if (!logLive_) {
      StartLog(&edit);
      return;
    }
    editBytes_ += inserted.size() + 32;
    if (editBytes_ > std::max(textUnits_ * unitBytes_, settings_.LeastEditBytes)) {
      if (copy_) {
        // The edits outgrew the text: the log starts afresh from a copy, which holds this edit.
        StartLog(&edit);
        return;
      }
      if (writer_ && !unsent_) {
        // A large text has no copy here: the writer rebuilds it from the log on its own thread.
        // This edit follows in the new log.
        std::string header;
        AppendRecoveryHeader(header, HeaderOfText());
        writer_->StartAfresh(std::move(header), files_.ResolveUsersLinks(dataFile_).Path);
        editBytes_ = 0;
        logOnBase_ = false;
      }
    }
    record_.clear();
    AppendRecoveryEdit(record_, edit.Position, edit.Removed, inserted);
    if (unsent_) {
      // No slot yet: the log waits here, whole, for one.
      unsent_->Content.append(record_);
      SendLog();
    } else {
      writer_->Append(record_);
    }
  } catch (...) {
    // Out of memory: the recording stops; the memo goes on.
    recording_ = false;
  }
}

void RecoveryJournal::BeforeReplace(const BytesFingerprint& written) noexcept {
  if (!writer_ || !logLive_) return;
  try {
    record_.clear();
    AppendRecoverySaveMark(record_, written);
    writer_->Append(record_);
    writer_->Sync();
  } catch (...) {
    // The mark is not written: a crash now leaves a backup more, nothing less.
  }
}

void RecoveryJournal::Saved(const MemoDiskRecord& disk) noexcept {
  saved_ = true;
  freshLogDue_ = false;
  header_.DiskBytes = disk.DiskBytes;
  fileBase_.reset();
  if (disk.DiskBytes && disk.DiskFile.Type == fs::Kind::Regular) {
    fileBase_ = FileBase{*disk.DiskBytes, disk.DiskFile, textUnits_, false};
  }
  // The base's second name is made at the next edit, if one comes: a close after its save needs none.
  if (writer_ && logLive_) writer_->Discard();
  unsent_.reset();
  logLive_ = false;
}

void RecoveryJournal::Close() noexcept {
  recording_ = false;
  if (writer_) {
    writer_->Finish(saved_ ? RecoveryWriter::End::Remove : RecoveryWriter::End::Keep);
    writer_.reset();
  }
  // The log's removal reached the disk before its base's (RecoveryWriter::Finish); a lock or a
  // base that a power cut brings back is cleared by the next start.
  if (claim_) {
    claim_->Release();
    claim_.reset();
  }
}

}  // namespace noruteka

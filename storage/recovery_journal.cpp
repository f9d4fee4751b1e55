// RecoveryJournal: this run's edits logged, going on with the log of an ended run that the start brought back.
#include "storage/recovery_journal.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "base/path_parts.h"
#include "storage/memo_place.h"

namespace noruteka {
namespace {

// The memo's text as bytes of its units.
std::string TextBytes(const MemoText& memo) {
  std::string text;
  memo.ReadText([&text](MemoPiece piece) { text.append(BytesOf(piece)); });
  return text;
}

}  // namespace

RecoveryJournal::RecoveryJournal(fs::FileSystem& files, PathString dataFile, RecoverySettings settings)
    : files_(files), dataFile_(std::move(dataFile)), settings_(settings) {}

RecoveryJournal::~RecoveryJournal() { Close(); }

bool RecoveryJournal::Recover(MemoText& memo, MemoFormat& format, MemoDiskRecord& disk) noexcept {
  try {
    return BringBackEndedRuns(files_, dataFile_, memo, format, disk, [&](EndedLog log) {
      GoOnWith(std::move(log), memo.Units());
      header_.CodePage = disk.CodePage.Name();
    });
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
    log_ = LiveLog{header.BaseIsDataFile};
    editBytes_ = log.Bytes->size();
  } else {
    log_ = FreshLogDue{};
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
  unitBytes_ = BytesPerUnit(units_);
  if (!HasLog()) {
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
  if (std::holds_alternative<FreshLogDue>(log_)) {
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
  log_ = std::move(log);
  editBytes_ = 0;
  SendLog();
}

void RecoveryJournal::SendLog() {
  if (!TakeSlot()) return;
  UnsentLog& unsent = std::get<UnsentLog>(log_);
  if (unsent.Base && !unsent.Base->Linked) {
    writer_->LinkBase(files_.ResolveUsersLinks(dataFile_).Path, unsent.Base->File, unsent.Base->Bytes);
  }
  const bool onBase = unsent.Base.has_value();
  writer_->Start(std::move(unsent.Content));
  log_ = LiveLog{onBase};
}

void RecoveryJournal::Record(const MemoEdit& edit) noexcept {
  if (!recording_) return;
  try {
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
    if (const LiveLog* live = std::get_if<LiveLog>(&log_);
        live && (writer_->NeedsText() || (live->OnBase && writer_->BaseMissing()))) {
      log_ = NoLog{};
    }
    if (!HasLog()) {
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
      if (LiveLog* live = std::get_if<LiveLog>(&log_)) {
        // A large text has no copy here: the writer rebuilds it from the log on its own thread.
        // This edit follows in the new log.
        std::string header;
        AppendRecoveryHeader(header, HeaderOfText());
        writer_->StartAfresh(std::move(header), files_.ResolveUsersLinks(dataFile_).Path);
        editBytes_ = 0;
        live->OnBase = false;
      }
    }
    record_.clear();
    AppendRecoveryEdit(record_, edit.Position, edit.Removed, inserted);
    if (UnsentLog* unsent = std::get_if<UnsentLog>(&log_)) {
      // No slot yet: the log waits here, whole, for one.
      unsent->Content.append(record_);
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
  if (!writer_ || !std::holds_alternative<LiveLog>(log_)) return;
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
  header_.DiskBytes = disk.DiskBytes;
  fileBase_.reset();
  if (disk.DiskBytes && disk.DiskFile.Type == fs::Kind::Regular) {
    fileBase_ = FileBase{*disk.DiskBytes, disk.DiskFile, textUnits_, false};
  }
  // The base's second name is made at the next edit, if one comes: a close after its save needs none.
  if (writer_ && std::holds_alternative<LiveLog>(log_)) writer_->Discard();
  log_ = SavedText{};
}

void RecoveryJournal::Close() noexcept {
  recording_ = false;
  if (writer_) {
    writer_->Finish(std::holds_alternative<SavedText>(log_) ? RecoveryWriter::End::Remove : RecoveryWriter::End::Keep);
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

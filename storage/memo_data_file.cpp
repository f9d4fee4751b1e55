// MemoDataFile: the load (or the recovery of an unsaved run), the save, and the close of the recording.
#include "storage/memo_data_file.h"

#include <exception>

#include "storage/memo_file.h"
#include "storage/memo_place.h"
#include "storage/recovery_journal.h"

namespace noruteka {

struct MemoDataFile::Run {
  MemoDiskRecord Disk;
  std::unique_ptr<RecoveryJournal> Journal;  // from the load on
};

MemoDataFile::MemoDataFile(fs::FileSystem& files, RecoverySettings settings)
    : files_(files), settings_(settings), run_(std::make_unique<Run>()) {}

MemoDataFile::~MemoDataFile() { Close(); }

void MemoDataFile::Load(MemoText& memo, MemoFormat& format, const PathString& fileName) {
  MemoDiskRecord& disk = run_->Disk;
  run_->Journal = std::make_unique<RecoveryJournal>(files_, fileName, settings_);
  RecoveryJournal& journal = *run_->Journal;
  const bool recovered = journal.Recover(memo, format, disk);
  std::exception_ptr loadError;
  if (!recovered) {
    try {
      ReadMemoFile(files_, memo, format, disk, fileName);
    } catch (...) {
      loadError = std::current_exception();
    }
  }
  memo_ = &memo;
  journal.Watch(memo, format, disk, !recovered && !loadError && disk.DiskBytes.has_value());
  if (loadError) std::rethrow_exception(loadError);
}

void MemoDataFile::Save(const MemoText& memo, const MemoFormat& format, const PathString& fileName) {
  // The edits the memo has not told of yet go to the log first, whatever becomes of the save.
  memo.ReportEdits();
  MakeMemoFolder(files_, fileName);
  RecoveryJournal* journal = run_->Journal.get();
  WriteMemoFile(files_, memo, format, run_->Disk, fileName, [journal](const BytesFingerprint& written) {
    if (journal) journal->BeforeReplace(written);
  });
  if (journal) journal->Saved(run_->Disk);
}

void MemoDataFile::Close() noexcept {
  if (memo_) {
    try {
      memo_->ReportEdits();
      // No edit reaches this object after the close (the memo may outlive it).
      memo_->WatchEdits(MemoEditSink());
    } catch (...) {
      // The memo could not tell its last edits: the log keeps what it was told.
    }
    memo_ = nullptr;
  }
  if (run_->Journal) run_->Journal->Close();
}

}  // namespace noruteka

// MemoDataFile: the load (or the recovery of an unsaved run), the save, and the close of the recording.
#include "storage/memo_data_file.h"

#include <exception>

#include "storage/memo_place.h"

namespace noruteka {

MemoDataFile::MemoDataFile(fs::FileSystem& files, RecoverySettings settings) : files_(files), settings_(settings) {}

MemoDataFile::~MemoDataFile() { Close(); }

void MemoDataFile::Load(MemoText& memo, MemoFormat& format, const PathString& fileName) {
  journal_ = std::make_unique<RecoveryJournal>(files_, fileName, settings_);
  const bool recovered = journal_->Recover(memo, format, disk_);
  std::exception_ptr loadError;
  if (!recovered) {
    try {
      ReadMemoFile(files_, memo, format, disk_, fileName);
    } catch (...) {
      loadError = std::current_exception();
    }
  }
  memo_ = &memo;
  journal_->Watch(memo, format, disk_, !recovered && !loadError && disk_.DiskBytes.has_value());
  if (loadError) std::rethrow_exception(loadError);
}

void MemoDataFile::Save(const MemoText& memo, const MemoFormat& format, const PathString& fileName) {
  // The edits the memo has not told of yet go to the log first, whatever becomes of the save.
  memo.ReportEdits();
  MakeMemoFolder(files_, fileName);
  WriteMemoFile(files_, memo, format, disk_, fileName, [this](const BytesFingerprint& written) {
    if (journal_) journal_->BeforeReplace(written);
  });
  if (journal_) journal_->Saved(disk_);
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
  if (journal_) journal_->Close();
}

}  // namespace noruteka

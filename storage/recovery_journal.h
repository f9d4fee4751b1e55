// The recovery journal of one run: the log of the memo's edits beside the data file, and, at start, the texts of
// runs that ended without saving. Internal to storage.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/path_string.h"
#include "memo/memo_format.h"
#include "memo/memo_text.h"
#include "storage/file_system.h"
#include "storage/gap_text.h"
#include "storage/memo_file.h"
#include "storage/recovery_format.h"
#include "storage/recovery_settings.h"
#include "storage/recovery_slot.h"
#include "storage/recovery_startup.h"
#include "storage/recovery_writer.h"

namespace noruteka {

// One run's journal. The data file's path is fixed; the journal holds a recovery slot (a log, its
// lock and its base) from the moment it first needs one until the close.
//   RecoveryJournal journal(files, path, settings);
//   bool recovered = journal.Recover(memo, format, disk);  // or ReadMemoFile when false
//   journal.Watch(memo, format, disk, !recovered);         // the memo's edits are recorded
//   ... edits ...
//   WriteMemoFile(..., [&](auto written) { journal.BeforeReplace(written); });
//   journal.Saved(disk);
//   journal.Close();                                       // the log goes when the memo is saved
// A log that cannot be written (a read-only folder, a full disk, every slot taken) changes
// nothing else: the run goes on as without one, and the edits that follow try again, so that once
// the disk has room (or a slot is free) the log holds the whole text. Only the thread of the
// memo's events calls it.
class RecoveryJournal {
public:
  RecoveryJournal(fs::FileSystem& files, PathString dataFile, RecoverySettings settings);
  // Close().
  ~RecoveryJournal();
  RecoveryJournal(const RecoveryJournal&) = delete;
  RecoveryJournal& operator=(const RecoveryJournal&) = delete;

  // At start, before the data file is read: the texts of runs that ended without saving brought
  // back (BringBackEndedRuns); this run goes on with the log of the text the memo got. True when
  // the memo got a text; false when the data file is to be read as usual.
  bool Recover(MemoText& memo, MemoFormat& format, MemoDiskRecord& disk) noexcept;
  // From now on, every edit of the memo is recorded. textIsDataFile: the memo's text stands for
  // the data file's bytes that disk records (a faithful load), which a large memo's log builds on.
  void Watch(MemoText& memo, const MemoFormat& format, const MemoDiskRecord& disk, bool textIsDataFile);
  // Before a save replaces the data file with bytes of the fingerprint written: every edit so far
  // is put on the disk, then a mark that the save is done, so that a crash after the replacement
  // is never taken for a change made by someone else.
  void BeforeReplace(const BytesFingerprint& written) noexcept;
  // The data file holds the memo's text now: the log goes, and the next edit starts a new one.
  void Saved(const MemoDiskRecord& disk) noexcept;
  // The run ends: what was recorded is put on the disk; the log goes when the memo is saved and
  // unchanged since, and stays for the next run otherwise. Later calls do nothing.
  void Close() noexcept;

private:
  // The slot of the log whose text the memo opened with becomes this run's; the log goes on.
  void GoOnWith(EndedLog log, MemoUnits memoUnits);
  void Record(const MemoEdit& edit) noexcept;
  bool TakeSlot() noexcept;
  // A new log of the text now: its copy, or the data file's bytes it builds on and the edit
  // that followed them. It waits, unsent, until a slot is found.
  void StartLog(const MemoEdit* edit);
  // The unsent log to the writer, when a slot can be had.
  void SendLog();
  RecoveryHeader HeaderOfText() const;

  fs::FileSystem& files_;
  const PathString dataFile_;
  const RecoverySettings settings_;
  MemoUnits units_ = MemoUnits::Utf16;
  std::size_t unitBytes_ = 2;
  RecoveryHeader header_;  // the format and the data file's bytes, for the next log
  std::unique_ptr<RecoveryClaim> claim_;
  std::unique_ptr<RecoveryWriter> writer_;
  bool recording_ = false;
  std::chrono::steady_clock::time_point nextSlotTry_{};
  std::uint64_t textUnits_ = 0;
  std::uint64_t editBytes_ = 0;  // the edits in the log since its start
  // The journal's own copy of a small text, from which a log starts without reading the memo.
  std::optional<GapText> copy_;
  // The data file's bytes that a large text's next log builds on.
  struct FileBase {
    BytesFingerprint Bytes;
    fs::FileStatus File;
    std::uint64_t Units = 0;
    bool Linked = false;
  };
  std::optional<FileBase> fileBase_;
  // What there is of a log of this run's text, one of:
  struct NoLog {};        // none yet: the next edit starts one
  struct FreshLogDue {};  // the text came from a log that cannot go on: a new one at Watch
  struct UnsentLog {      // made while no slot could be had, with the edits since: the writer gets it whole
    std::string Content;
    std::optional<FileBase> Base;  // the data file's bytes it builds on, still to be linked
  };
  struct LiveLog {        // on the disk, or on its way there through the writer
    bool OnBase = false;  // it builds on the data file's bytes
  };
  struct SavedText {};  // the data file holds the memo's text, and the log went
  std::variant<NoLog, FreshLogDue, UnsentLog, LiveLog, SavedText> log_;
  // A log of this run's text exists, sent or not.
  bool HasLog() const noexcept {
    return std::holds_alternative<UnsentLog>(log_) || std::holds_alternative<LiveLog>(log_);
  }
  std::string record_;  // scratch for one record
  MemoText* memo_ = nullptr;
};

}  // namespace noruteka

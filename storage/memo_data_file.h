// The memo's data file as one run knows it: what the load learned of the file, and the recovery of the memo's edits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/path_string.h"
#include "storage/memo_file.h"
#include "storage/recovery_format.h"
#include "text/memo_format.h"
#include "text/memo_text.h"

namespace noruteka {

class RecoveryWriter;

// The name of the recovery file of a data file: ".<name>.recovery" in the same folder.
PathString RecoveryPathFor(const PathString& fileName);

// Owns what one run knows of the data file between its load and its save: the code page and the
// bytes on disk (MemoDiskRecord), and the recovery file beside it, which holds every edit of the
// memo within a second so that a run that ends without saving (a crash, a kill, a power cut)
// loses at most that second. The format stays on the memo's lines (MemoFormat).
//   MemoDataFile file;
//   file.Load(memo, format, path);    // the file's text, or an unsaved run's; recording starts
//   ... edits ...
//   file.Save(memo, format, path);    // the data file replaced
//   file.Close();                     // the recovery goes when the save succeeded
class MemoDataFile {
public:
  // A text at most this long starts the recovery file as a full copy; a longer one that stands
  // for the data file's bytes is named by them instead, so a large memo's first edit writes
  // only the edit.
  static constexpr std::uint64_t kCopyLimitBytes = 1 << 20;
  // The edits a recovery file holds before it starts afresh from a full copy, at least.
  static constexpr std::uint64_t kLeastEditBytes = 64 * 1024;

  MemoDataFile();
  ~MemoDataFile();
  MemoDataFile(const MemoDataFile&) = delete;
  MemoDataFile& operator=(const MemoDataFile&) = delete;

  // Replaces the memo's text with fileName's (ReadMemoFile), unless the recovery file beside it
  // holds the text of an earlier run that did not save: then the memo gets that text, and the
  // data file, should it have changed since, is kept as a backup before the next save (a
  // damaged part of the recovery file is kept as a backup too). Then records every edit of the
  // memo in the recovery file, unless another run holds it or it cannot be written. Throws as
  // ReadMemoFile when there was nothing to recover and the data file could not be read; the
  // recording starts all the same.
  void Load(MemoText& memo, MemoFormat& format, const PathString& fileName);
  // WriteMemoFile. After a successful save the recovery starts afresh at the next edit.
  void Save(const MemoText& memo, const MemoFormat& format, const PathString& fileName);
  // The window closes: the recording stops once what it holds is on the disk. The recovery file
  // is removed when the last save succeeded and the memo did not change since; otherwise it is
  // kept for the next run. Later calls do nothing.
  void Close() noexcept;

  MemoDiskRecord& Disk() noexcept { return disk_; }
  // Whether the recovery file records this run's edits (false: another run holds it, or it
  // cannot be written).
  bool Recording() const noexcept { return writer_ != nullptr; }
  // Waits until every edit so far is on the disk (tests, benchmarks).
  void WaitForRecovery();

private:
  bool Recover(MemoText& memo, MemoFormat& format, const std::string& log, const PathString& fileName);
  void StartLog(const MemoText& memo, const MemoFormat& format, bool mayNameDataFile);
  void Record(const MemoEdit& edit);

  MemoDiskRecord disk_;
  PathString fileName_;
  PathString recoveryPath_;
  std::unique_ptr<RecoveryWriter> writer_;
  const MemoText* memo_ = nullptr;
  const MemoFormat* format_ = nullptr;
  std::uint64_t unitBytes_ = 2;
  std::uint64_t textBytes_ = 0;  // the memo's text now
  std::uint64_t editBytes_ = 0;  // edits in the log since its start
  bool savedSinceEdit_ = false;
  bool openAtFirstEdit_ = false;
  std::string record_;  // scratch for one record
};

}  // namespace noruteka

// The memo's data file as one run knows it: its load (or the recovery of a run that did not save), its save, and the
// recording of the memo's edits in between.
#pragma once

#include <memory>

#include "base/path_string.h"
#include "memo/memo_format.h"
#include "memo/memo_text.h"
#include "storage/file_system.h"
#include "storage/recovery_settings.h"

namespace noruteka {

// Owns what one run knows of the data file between its load and its save: the code page and the
// bytes on disk (MemoDiskRecord), and the recovery journal beside it, which has every edit of the
// memo on the disk within a second, so that a run that ends without saving (a crash, a kill, a
// power cut) loses at most that second. The format stays on the memo's lines (MemoFormat). This
// header, memo_place.h, file_system.h and recovery_settings.h are storage's face to the layers
// above: the rest of storage stays behind them (a test proves no layer above includes it).
//   MemoDataFile file;
//   file.Load(memo, format, path);    // the file's text, or an unsaved run's; recording starts
//   ... edits ...
//   file.Save(memo, format, path);    // the data file replaced
//   file.Close();                     // the recording ends; its log goes when the save succeeded
// Every disk call goes through files, which outlives this object, as the memo does.
class MemoDataFile {
public:
  explicit MemoDataFile(fs::FileSystem& files = fs::NativeFileSystem(), RecoverySettings settings = {});
  ~MemoDataFile();
  MemoDataFile(const MemoDataFile&) = delete;
  MemoDataFile& operator=(const MemoDataFile&) = delete;

  // Replaces the memo's text with fileName's (ReadMemoFile), unless recovery logs beside it hold
  // the text of an earlier run that did not save: then the memo gets that text (RecoveryJournal::
  // Recover). Then records every edit of the memo. Throws as ReadMemoFile when there was nothing
  // to recover and the data file could not be read; the recording starts all the same.
  void Load(MemoText& memo, MemoFormat& format, const PathString& fileName);
  // Makes the memo's folder when it is missing, then WriteMemoFile, with every edit so far put on
  // the disk in the log before the data file is replaced.
  void Save(const MemoText& memo, const MemoFormat& format, const PathString& fileName);
  // The window closes: the recording ends once what it holds is on the disk; the log goes when
  // the last save succeeded and the memo did not change since, and stays for the next run
  // otherwise. Later calls do nothing.
  void Close() noexcept;

private:
  struct Run;
  fs::FileSystem& files_;
  const RecoverySettings settings_;
  std::unique_ptr<Run> run_;  // what this run knows of the data file, and its journal
  MemoText* memo_ = nullptr;
};

}  // namespace noruteka

// The start's side of the recovery logs: the logs that runs which ended without saving left beside the data file,
// claimed, read, and brought back into the memo or kept aside. Internal to storage.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/path_string.h"
#include "memo/memo_format.h"
#include "memo/memo_text.h"
#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/recovery_format.h"
#include "storage/recovery_slot.h"

namespace noruteka {

// A log that a run which ended left in its slot, claimed and read at the next start.
struct EndedLog {
  std::unique_ptr<RecoveryClaim> Claim;
  // The log itself, held alone as its writer held it: no one writes it while this is open.
  std::unique_ptr<fs::File> File;
  std::unique_ptr<std::string> Bytes;  // the log's bytes, which Log views
  RecoveryLog Log;
};

// At start, before the data file is read: the logs of runs that ended without saving (those no
// running copy holds). A log whose text the data file already holds (its save was done) goes.
// Of the others, the first one's text replaces the memo's, with its format and what that run
// knew of the data file (a data file changed since, or one whose text the memo's now lacks in
// part, is kept as a backup at the next save), and that log is handed to goOn, whose run goes on
// with it; the text of any further one is kept beside the data file as a backup in its own
// encoding, once. A log that is damaged, or whose base is gone, is kept as a backup of its own.
// True when the memo got a text; false when the data file is to be read as usual.
bool BringBackEndedRuns(fs::FileSystem& files, const PathString& dataFile, MemoText& memo, MemoFormat& format,
                        MemoDiskRecord& disk, const std::function<void(EndedLog log)>& goOn);

}  // namespace noruteka

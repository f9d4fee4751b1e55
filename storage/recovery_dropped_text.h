// Whether a recovered text dropped any of the text the data file holds: what an undo could have
// brought back before the crash (an accidental 削除), kept as a backup before the first save.
// Internal to storage.
#pragma once

#include "base/path_string.h"
#include "memo/memo_text.h"
#include "storage/code_page.h"
#include "storage/file_system.h"
#include "storage/recovery_format.h"

namespace noruteka {

// True when the data file still holds the bytes the log's run read (its header's DiskBytes) and
// the text the memo now shows from that log lacks some of the data file's text: then the first
// save must keep the data file as a backup. A log built on the data file's bytes whose edits kept
// every stretch of it answers at once; otherwise (a log of a copy, or edits that removed some of
// the base, perhaps to put it back) the data file's text, read now in codePage, is compared with
// the memo's: when every unit of the former stands, in order, in the latter, only text was added
// (typing, corrections of what was typed, a text emptied and undone) and nothing is kept. When it
// cannot be told (the data file unreadable), true.
bool RecoveredTextDropsDataFileText(fs::FileSystem& files, const PathString& dataFile, const RecoveryLog& log,
                                    const MemoText& memo, const AnsiCodePage& codePage);

}  // namespace noruteka

// The data file as the main window knows it from the load at start to the save at close.
#pragma once

#include "base/path_string.h"
#include "storage/memo_file.h"
#include "ui/memo_strings.h"

namespace noruteka {

// What this run knows of MemoFilePath besides the format the memo carries: the code page of a file
// without a mark, and the bytes on disk that the memo stands for. FormCreate starts it afresh.
extern MemoDiskRecord MemoOnDisk;

// Storage's LoadMemo and SaveMemo over the memo's lines, the format they carry, and MemoOnDisk
// (errors as storage throws them).
void LoadMemo(TStrings* lines, const PathString& fileName);
void SaveMemo(TStrings* lines, const PathString& fileName);

}  // namespace noruteka

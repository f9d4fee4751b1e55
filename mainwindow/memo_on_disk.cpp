// The main window's LoadMemo and SaveMemo: storage's, over the memo's lines and MemoOnDisk.
#include "mainwindow/memo_on_disk.h"

namespace noruteka {

MemoDiskRecord MemoOnDisk;

void LoadMemo(TStrings* lines, const PathString& fileName) {
  LoadMemo(lines->Memo(), lines->Format(), MemoOnDisk, fileName);
}

void SaveMemo(TStrings* lines, const PathString& fileName) {
  SaveMemo(lines->Memo(), lines->Format(), MemoOnDisk, fileName);
}

}  // namespace noruteka

// CloseBeforeRename and FlushRenamed: what each system needs around the rename that puts a file in place.
#include "storage/renamed_file.h"

namespace noruteka {

fs::Result CloseBeforeRename(fs::FileSystem& files, fs::File& file) {
  return files.RenamesOverOpenFiles() ? fs::Result::Done() : file.Close();
}

fs::Result FlushRenamed(fs::FileSystem& files, fs::File& file) {
  // Closed before the rename: nothing more to flush through it.
  if (!files.RenamesOverOpenFiles()) return fs::Result::Done();
  const fs::Result flushed = file.Flush();
  const fs::Result closed = file.Close();
  return flushed.Ok() ? closed : flushed;
}

}  // namespace noruteka

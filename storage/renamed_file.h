// The order that makes a file renamed into place durable on every file system: flushed, renamed while still open,
// flushed again, then its folder. Internal to storage.
#pragma once

#include "storage/file_system.h"

namespace noruteka {

// A file whose bytes were just flushed and that is about to be renamed: closed now where the
// system renames no open file (Windows, whose flush wrote the file's entry and whose rename
// writes through); left open elsewhere, for FlushRenamed.
fs::Result CloseBeforeRename(fs::FileSystem& files, fs::File& file);

// After the rename: the file flushed again through its still-open descriptor, then closed. FAT on
// Linux writes a moved file's first cluster and size into its new entry only when the file itself
// is written back, and a flush of the folder does not do that; without this a power cut can
// leave the new name pointing at clusters the folder flush has already freed. The caller flushes
// the folder next.
fs::Result FlushRenamed(fs::FileSystem& files, fs::File& file);

}  // namespace noruteka

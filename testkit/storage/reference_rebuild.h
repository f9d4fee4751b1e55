// For tests, benchmarks and fuzzers: a recovery log's text rebuilt whole, in memory, by the plainest reading of its
// format, the reference that the program's streaming rebuild over a base (recovery_rebuild.h) is held to.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/recovery_format.h"

namespace noruteka::test {

// The file's text rebuilt: the header, the text (in the memo's units, as bytes), and whether
// anything of the file was left unused (a torn tail, a damaged record, an edit that does not fit).
struct RecoveredText {
  RecoveryHeader Header;
  std::string Text;
  std::size_t Records = 0;  // the records applied
  bool Damaged = false;
};

// Reads a recovery file and rebuilds its text whole, in memory. Empty as ParseRecoveryLog, or
// when its text needs the data file's text (BaseIsDataFile) and dataFileText gives none.
// dataFileText is asked at most once, after the header was read, and returns the data file's text
// in the header's units when its bytes are still the header's DiskBytes. Never throws for any
// bytes but std::bad_alloc.
std::optional<RecoveredText> ReadRecovery(
    std::string_view file, const std::function<std::optional<std::string>(const RecoveryHeader&)>& dataFileText);

}  // namespace noruteka::test

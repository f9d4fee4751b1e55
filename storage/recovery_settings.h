// How the recovery of the memo's edits keeps its promise: the settings a run's journal is made with.
#pragma once

#include <chrono>
#include <cstdint>

#include "memo/memo_text.h"

namespace noruteka {

// Every edit on the disk within a second of its key (memo_text.h shares the promise out); tests make
// the journal with other values to reach its limits quickly.
struct RecoverySettings {
  // The writer gathers the edits of this long into one write and one flush.
  std::chrono::milliseconds Gather = kEditsGatheredFor;
  // A text at most this long is logged as a full copy (the journal keeps one of its own meanwhile);
  // a longer one builds on the data file's bytes when it stands for them, so that a large memo's
  // edits cost only themselves.
  std::uint64_t CopyLimitBytes = 1 << 20;
  // The edits a copy's log holds before it starts afresh from a new copy, at least.
  std::uint64_t LeastEditBytes = 64 * 1024;
  // A write that failed, or a slot not found, is tried again this long after.
  std::chrono::milliseconds RetryAfter{250};
};

}  // namespace noruteka

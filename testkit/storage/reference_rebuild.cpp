// A recovery log's text rebuilt whole in memory: its header and records read, its edits laid over its copy or base.
#include "testkit/storage/reference_rebuild.h"

#include <utility>

namespace noruteka::test {

std::optional<RecoveredText> ReadRecovery(
    std::string_view file, const std::function<std::optional<std::string>(const RecoveryHeader&)>& dataFileText) {
  std::optional<RecoveryLog> log = ParseRecoveryLog(file);
  if (!log) return std::nullopt;
  RecoveredText result;
  if (log->Copy) {
    result.Text.assign(*log->Copy);
  } else {
    std::optional<std::string> base = dataFileText(log->Header);
    if (!base) return std::nullopt;
    result.Text = std::move(*base);
  }
  result.Damaged = log->Damaged;
  result.Records = log->Records;
  const std::size_t applied = ApplyRecoveryEdits(*log, result.Text);
  if (applied < log->Edits.size()) {
    // Only a base of unknown length (version 1) lets an edit past its end through to here.
    result.Damaged = true;
    result.Records = applied;
  }
  result.Header = std::move(log->Header);
  return result;
}

}  // namespace noruteka::test

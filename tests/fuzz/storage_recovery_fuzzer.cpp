// Fuzzes the recovery file's reader: any bytes give a text or nothing, never a crash or a hang; a log written from
// the input's edits, cut anywhere, gives the text of the records before the cut; and the text streamed through the
// log's pieces over its base is the text rebuilt in memory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_invariants.h"
#include "storage/recovery_format.h"
#include "storage/recovery_rebuild.h"
#include "testkit/storage/reference_rebuild.h"

using namespace noruteka;

namespace {

const std::string kBase = "the data file's text";

std::optional<std::string> Base(const RecoveryHeader&) { return kBase; }

// The slow twin: the log's pieces streamed over its base (a copy, or the data file's text) give the
// text rebuilt in memory, whenever the pieces can be made and the base is as long as they need.
void RequireStreamedAlike(std::string_view file, const std::optional<test::RecoveredText>& whole) {
  const std::optional<RecoveryLog> log = ParseRecoveryLog(file);
  if (!log || !whole) return;
  const std::size_t unitBytes = log->Header.Units == MemoUnits::Utf8 ? 1 : 2;
  const std::string_view base = log->Copy ? *log->Copy : std::string_view(kBase);
  if (base.size() % unitBytes != 0) return;
  const std::optional<RecoveryPieces> pieces = RecoveryPieces::Build(*log, base.size() / unitBytes);
  if (!pieces) return;
  std::string streamed;
  RecoveryStream stream(*pieces, unitBytes, [&](std::string_view bytes) { streamed += bytes; });
  stream.Base(base);
  if (!stream.Finish(base.size() / unitBytes)) return;
  fuzz::Require(streamed == whole->Text, "the streamed text is not the text rebuilt in memory");
}

}  // namespace

// The first byte picks what the input is: the file itself, or edits to write as a log and cut.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    const std::optional<test::RecoveredText> read = test::ReadRecovery(input, Base);
    if (read) fuzz::Require(read->Text.size() <= input.size() + kBase.size(), "a text out of nothing");
    RequireStreamedAlike(input, read);
    return 0;
  }
  // Each three bytes: position and removed (each modulo the text's length) and one byte inserted.
  RecoveryHeader header;
  header.Units = MemoUnits::Utf8;
  header.CodePage = "UTF-8";
  std::string log;
  AppendRecoveryHeader(log, header);
  std::string text = "start";
  AppendRecoveryCopy(log, text);
  std::vector<std::size_t> ends{log.size()};
  std::vector<std::string> texts{text};
  for (std::size_t i = 0; i + 3 <= input.size(); i += 3) {
    const std::size_t position = static_cast<unsigned char>(input[i]) % (text.size() + 1);
    const std::size_t removed = static_cast<unsigned char>(input[i + 1]) % (text.size() - position + 1);
    text.replace(position, removed, input.substr(i + 2, 1));
    AppendRecoveryEdit(log, position, removed, input.substr(i + 2, 1));
    ends.push_back(log.size());
    texts.push_back(text);
  }
  const std::size_t cut = ends.front() + static_cast<unsigned char>(data[0]) * (log.size() - ends.front()) / 255;
  const std::optional<test::RecoveredText> read = test::ReadRecovery(std::string_view(log).substr(0, cut), Base);
  fuzz::Require(read.has_value(), "a log with its copy whole gave nothing");
  std::size_t whole = 0;
  while (whole + 1 < ends.size() && ends[whole + 1] <= cut) ++whole;
  fuzz::Require(read->Text == texts[whole], "a cut log gave another text than its whole records");
  fuzz::Require(read->Damaged == (cut != ends[whole]), "a cut was not seen, or a whole log was called damaged");
  RequireStreamedAlike(std::string_view(log).substr(0, cut), read);
  return 0;
}

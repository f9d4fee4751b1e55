// LoadMemo and SaveMemo: the memo's text from the data file and back, never losing bytes that were on disk.
#include "storage/memo_file.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "storage/errors.h"
#include "storage/memo_bytes.h"
#include "storage/os_file.h"

namespace noruteka {
namespace {

// Keeps the bytes on disk as "<file>.YYYYMMDD-HHMMSS.bak" beside the file, or with "-2", "-3", ...
// before ".bak" when that name is taken; an earlier backup is never overwritten.
void KeepBackup(os::FileReplacement& replacement, std::string_view bytes) {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  char stamp[32] = "00000000-000000";
  if (local != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
  const PathString base = replacement.TargetPath() + PathFromAscii(".") + PathFromAscii(stamp);
  for (int counter = 1; counter <= 1000; ++counter) {
    std::string suffix = counter == 1 ? std::string() : "-";
    if (counter != 1) suffix += std::to_string(counter);
    const PathString name = base + PathFromAscii(suffix) + PathFromAscii(".bak");
    if (replacement.WriteBackup(name, bytes)) return;
  }
  throw EFCreateError(u"No free name for a backup of \"" + PathForMessage(replacement.TargetPath()) + u"\"");
}

}  // namespace

void LoadMemo(MemoText& memo, MemoFileState& state, const PathString& fileName) {
  state.DiskBytes.reset();
  DecodedText decoded;
  std::optional<BytesFingerprint> faithfulBytes;
  {
    // The file's bytes are released before the memo takes the text: a large file is not held
    // as bytes, decoded text and the editor's document at once.
    const std::string bytes = os::ReadWholeFile(fileName);
    const DetectedMark mark = DetectMark(bytes, state.DefaultEncoding);
    // Recorded before decoding: a save after a failed decoding keeps the file's encoding.
    state.Encoding = mark.Encoding;
    const std::string_view text = std::string_view(bytes).substr(mark.Length);
    decoded = DecodeMemoBytes(text, mark.Encoding, state.CodePage, fileName);
    if (!decoded.Lossy && memo.HoldsExactly(decoded.Text)) faithfulBytes = BytesFingerprint::Of(bytes);
  }
  memo.ReplaceText(std::move(decoded.Text));
  state.DiskBytes = faithfulBytes;
}

void SaveMemo(const MemoText& memo, MemoFileState& state, const PathString& fileName) {
  const TextEncoding encoding = state.Encoding.value_or(state.DefaultEncoding);
  const std::string bytes = EncodeMemoBytes(memo.Text(), encoding, state.WriteBOM, state.CodePage);
  os::FileReplacement replacement(fileName);
  if (replacement.TargetExists()) {
    const std::string onDisk = replacement.ReadTarget();
    if (!state.DiskBytes || *state.DiskBytes != BytesFingerprint::Of(onDisk)) KeepBackup(replacement, onDisk);
  }
  replacement.Replace(bytes);
  state.DiskBytes = BytesFingerprint::Of(bytes);
  replacement.FlushDirectory();
}

}  // namespace noruteka

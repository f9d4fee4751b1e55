// LoadMemo and SaveMemo: the memo's text from the data file and back, never losing bytes that were on disk.
#include "storage/memo_file.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "storage/errors.h"
#include "storage/os_file.h"
#include "storage/text_codec.h"

namespace noruteka {
namespace {

struct DetectedMark {
  TextEncoding Encoding;
  std::size_t Length;
};

// The first match wins: EF BB BF, then FF FE, then FE FF; anything else has no mark.
DetectedMark DetectMark(std::string_view bytes, TextEncoding defaultEncoding) noexcept {
  if (bytes.starts_with("\xEF\xBB\xBF")) return {TextEncoding::Utf8, 3};
  if (bytes.starts_with("\xFF\xFE")) return {TextEncoding::Utf16LE, 2};
  if (bytes.starts_with("\xFE\xFF")) return {TextEncoding::Utf16BE, 2};
  return {defaultEncoding, 0};
}

DecodedText Decode(std::string_view bytes, TextEncoding encoding, const AnsiCodePage& codePage,
                   const PathString& fileName) {
  switch (encoding) {
    case TextEncoding::Utf8:
      if (std::optional<DecodedText> decoded = DecodeUtf8Strict(bytes)) return std::move(*decoded);
      throw EEncodingError(u"The file \"" + PathForMessage(fileName) +
                           u"\" carries the UTF-8 mark but its bytes are not well-formed UTF-8");
    case TextEncoding::Utf16LE: return DecodeUtf16(bytes, false);
    case TextEncoding::Utf16BE: return DecodeUtf16(bytes, true);
    case TextEncoding::Ansi: break;
  }
  return codePage.Decode(bytes);
}

std::string Encode(std::u16string_view text, TextEncoding encoding, bool writeBom,
                   const AnsiCodePage& codePage) {
  std::string bytes;
  if (writeBom) bytes = ByteOrderMark(encoding, codePage.IsUtf8());
  switch (encoding) {
    case TextEncoding::Utf8: AppendUtf8(bytes, text); break;
    case TextEncoding::Utf16LE: AppendUtf16(bytes, text, false); break;
    case TextEncoding::Utf16BE: AppendUtf16(bytes, text, true); break;
    case TextEncoding::Ansi:
      if (codePage.IsUtf8()) {
        AppendUtf8(bytes, text);
      } else {
        bytes += codePage.Encode(text);
      }
      break;
  }
  return bytes;
}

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
  const std::string bytes = os::ReadWholeFile(fileName);
  const DetectedMark mark = DetectMark(bytes, state.DefaultEncoding);
  // Recorded before decoding: a save after a failed decoding keeps the file's encoding.
  state.Encoding = mark.Encoding;
  const std::string_view text = std::string_view(bytes).substr(mark.Length);
  DecodedText decoded = Decode(text, mark.Encoding, state.CodePage, fileName);
  if (!text.empty() && decoded.Text.empty()) {
    throw EEncodingError(u"The bytes of \"" + PathForMessage(fileName) + u"\" after its mark hold no character");
  }
  memo.ReplaceText(std::move(decoded.Text));
  if (!decoded.Lossy) state.DiskBytes = BytesFingerprint::Of(bytes);
}

void SaveMemo(const MemoText& memo, MemoFileState& state, const PathString& fileName) {
  const TextEncoding encoding = state.Encoding.value_or(state.DefaultEncoding);
  const std::string bytes = Encode(memo.Text(), encoding, state.WriteBOM, state.CodePage);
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

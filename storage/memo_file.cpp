// ReadMemoFile and WriteMemoFile: the memo's text from the data file and back, never losing bytes that were on disk.
#include "storage/memo_file.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "base/errors.h"
#include "storage/os_file.h"
#include "text/path_message.h"

namespace noruteka {
namespace {

// Keeps the bytes on disk as "<file>.YYYYMMDD-HHMMSS.bak" beside the file, or with "-2", "-3", ...
// before ".bak" when that name is taken; an earlier backup is never overwritten.
void KeepBackup(os::FileReplacement& replacement) {
  const std::time_t now = std::time(nullptr);
  const std::tm* local = std::localtime(&now);
  char stamp[32] = "00000000-000000";
  if (local != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
  const PathString base = replacement.TargetPath() + PathFromAscii(".") + PathFromAscii(stamp);
  for (int counter = 1; counter <= 1000; ++counter) {
    std::string suffix = counter == 1 ? std::string() : "-";
    if (counter != 1) suffix += std::to_string(counter);
    const PathString name = base + PathFromAscii(suffix) + PathFromAscii(".bak");
    if (replacement.CopyTargetTo(name)) return;
  }
  throw EFCreateError(u"No free name for a backup of \"" + PathForMessage(replacement.TargetPath()) + u"\"");
}

}  // namespace

void ReadMemoFile(MemoText& memo, MemoFormat& format, MemoDiskRecord& disk, const PathString& fileName,
                  std::size_t pieceBytes) {
  disk.DiskBytes.reset();
  os::FileReader file(fileName);
  BytesHasher diskBytes;
  // The mark is judged from the first three bytes (fewer in a shorter file).
  char head[3];
  const std::size_t headSize = file.Read(head);
  const std::string_view headBytes(head, headSize);
  diskBytes.Add(headBytes);
  const DetectedMark mark = DetectMark(headBytes, format.DefaultEncoding);
  // Recorded before decoding: a save after a failed decoding keeps the file's encoding.
  format.Encoding = mark.Encoding;

  // A short file needs no piece longer than itself.
  const std::uint64_t fileSize = std::max<std::uint64_t>(file.Size(), 1);
  MemoBytesDecoder decoder(mark.Encoding, disk.CodePage, fileName, memo.Units(),
                           static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes, fileSize)));
  // Destroyed without Commit when anything below throws: the memo keeps its text.
  const std::unique_ptr<MemoTextPieces> text = memo.BeginReplace(file.Size());
  auto take = [&](MemoPiece piece) {
    if (std::visit([](auto units) { return !units.empty(); }, piece)) text->Append(piece);
  };
  // The bytes of the head after the mark go first, then the rest of the file, a piece at a time.
  std::string_view headAfterMark = headBytes.substr(mark.Length);
  for (;;) {
    const std::span<char> room = decoder.Room();
    std::size_t size = std::min(headAfterMark.size(), room.size());
    std::copy_n(headAfterMark.data(), size, room.data());
    headAfterMark.remove_prefix(size);
    if (headAfterMark.empty()) {
      const std::size_t read = file.Read(room.subspan(size));
      diskBytes.Add(std::string_view(room.data() + size, read));
      size += read;
    }
    if (size == 0) break;
    take(decoder.Decode(size));
  }
  take(decoder.Finish());
  // Every memo holds what it is given exactly: a load is faithful unless the decoding lost bytes.
  const bool faithful = !decoder.Lossy();
  text->Commit();
  if (faithful) disk.DiskBytes = diskBytes.Fingerprint();
}

void WriteMemoFile(const MemoText& memo, const MemoFormat& format, MemoDiskRecord& disk, const PathString& fileName) {
  const TextEncoding encoding = format.Encoding.value_or(format.DefaultEncoding);
  os::FileReplacement replacement(fileName);
  if (replacement.TargetExists()) {
    BytesHasher onDisk;
    replacement.ReadTarget([&](std::string_view piece) { onDisk.Add(piece); });
    if (!disk.DiskBytes || *disk.DiskBytes != onDisk.Fingerprint()) KeepBackup(replacement);
  }
  BytesHasher written;
  MemoBytesEncoder encoder(encoding, format.WriteBOM, disk.CodePage, memo.Units(), [&](std::string_view bytes) {
    written.Add(bytes);
    replacement.Write(bytes);
  });
  memo.ReadText([&](MemoPiece piece) { encoder.Encode(piece); });
  encoder.Finish();
  replacement.Replace();
  disk.DiskBytes = written.Fingerprint();
  replacement.FlushDirectory();
}

}  // namespace noruteka

// ReadMemoFile and WriteMemoFile: the memo's text from the data file and back, never losing bytes that were on disk.
#include "storage/memo_file.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "base/errors.h"
#include "storage/file_replacement.h"
#include "storage/held_file_wait.h"
#include "text/path_message.h"

namespace noruteka {
namespace {

// The data file opened for reading only, through the user's own links alone: others may read it
// meanwhile but not write it, and it does not open while another process writes it. A save by
// another copy is waited for, as long as it is seen at work, and what it wrote is read.
std::unique_ptr<fs::File> OpenToRead(fs::FileSystem& files, const PathString& fileName) {
  const fs::Resolved resolved = files.ResolveUsersLinks(fileName);
  if (resolved.ForeignLink) throw EFOpenError(u"Cannot open " + QuotedPath(fileName) + u": another user's link");
  fs::Result result;
  std::unique_ptr<fs::File> file = OpenOnceNotHeld(
      [&](fs::Result& tried) { return files.Open(resolved.Path, fs::Access::Read, fs::Hold::Readers, tried); }, result,
      [&] { return SaveUnderWay(files, resolved.Path); }, files.HolderWait());
  if (!file) {
    std::u16string why = fs::Describe(result);
    if (result.Cause == fs::Fault::Held) why = u"another process is writing it";
    if (result.Cause == fs::Fault::NotRegular) why = u"not a regular file";
    throw EFOpenError(u"Cannot open " + QuotedPath(fileName) + u": " + why);
  }
  return file;
}

// The file's bytes in order, each read added to the fingerprint of what was read.
class FileBytes {
public:
  FileBytes(fs::File& file, const PathString& fileName) : file_(file), fileName_(fileName) {}
  std::size_t Read(std::span<char> into) {
    std::size_t got = 0;
    const fs::Result result = file_.Read(offset_, into, got);
    if (!result.Ok()) throw EReadError(u"Cannot read " + QuotedPath(fileName_) + u": " + fs::Describe(result));
    offset_ += got;
    hasher_.Add(std::string_view(into.data(), got));
    return got;
  }
  BytesFingerprint Fingerprint() const { return hasher_.Fingerprint(); }

private:
  fs::File& file_;
  const PathString& fileName_;
  std::uint64_t offset_ = 0;
  BytesHasher hasher_;
};

// The head's bytes after the mark first, then the rest of the file, a piece at a time, through the
// decoder into text.
void DecodeRest(FileBytes& bytes, std::string_view headAfterMark, MemoBytesDecoder& decoder, MemoTextPieces& text) {
  auto take = [&](MemoPiece piece) {
    if (std::visit([](auto units) { return !units.empty(); }, piece)) text.Append(piece);
  };
  for (;;) {
    const std::span<char> room = decoder.Room();
    std::size_t size = std::min(headAfterMark.size(), room.size());
    std::copy_n(headAfterMark.data(), size, room.data());
    headAfterMark.remove_prefix(size);
    if (headAfterMark.empty()) size += bytes.Read(room.subspan(size));
    if (size == 0) break;
    take(decoder.Decode(size));
  }
  take(decoder.Finish());
}

// Whether the file about to be replaced still holds the bytes the memo stands for. The same file,
// size and time as when they were read answer yes where those tell a change; anything else (a
// change, a file replaced, possibly by the same bytes) is answered by its bytes read and hashed.
bool TargetHoldsDiskBytes(FileReplacement& replacement, const MemoDiskRecord& disk) {
  if (!disk.DiskBytes) return false;
  const fs::FileStatus& then = disk.DiskFile;
  if (disk.DiskFileTellsChanges && then.Type == fs::Kind::Regular) {
    const fs::FileStatus now = replacement.HeldTargetStatus();
    if (now.Id == then.Id && now.Size == then.Size && now.Modified == then.Modified) return true;
  }
  BytesHasher onDisk;
  replacement.ReadTarget([&](std::string_view piece) { onDisk.Add(piece); });
  return *disk.DiskBytes == onDisk.Fingerprint();
}

}  // namespace

bool FileStatusTellsChanges(const fs::FileStatus& status, std::int64_t now) noexcept {
  constexpr std::int64_t kSecond = 1000000000;
  return status.Modified % kSecond != 0 && now - status.Modified >= 2 * kSecond;
}

void ReadMemoFile(fs::FileSystem& files, MemoText& memo, MemoFormat& format, MemoDiskRecord& disk,
                  const PathString& fileName, std::size_t pieceBytes) {
  disk.DiskBytes.reset();
  disk.DiskFileTellsChanges = false;
  const std::unique_ptr<fs::File> file = OpenToRead(files, fileName);
  const fs::FileStatus status = file->Status();
  const bool statusTellsChanges = FileStatusTellsChanges(status, files.Now());
  FileBytes bytes(*file, fileName);
  // The mark is judged from the first three bytes (fewer in a shorter file).
  char head[3];
  const std::string_view headBytes(head, bytes.Read(head));
  const DetectedMark mark = DetectMark(headBytes, format.DefaultEncoding);
  // Recorded before decoding: a save after a failed decoding keeps the file's encoding.
  format.Encoding = mark.Encoding;

  // A short file needs no piece longer than itself.
  const std::uint64_t fileSize = std::max<std::uint64_t>(status.Size, 1);
  MemoBytesDecoder decoder(mark.Encoding, disk.CodePage, fileName, memo.Units(),
                           static_cast<std::size_t>(std::min<std::uint64_t>(pieceBytes, fileSize)));
  // Destroyed without Commit when anything below throws: the memo keeps its text.
  const std::unique_ptr<MemoTextPieces> text = memo.BeginReplace(status.Size);
  DecodeRest(bytes, headBytes.substr(mark.Length), decoder, *text);
  // Every memo holds what it is given exactly: a load is faithful unless the decoding lost bytes.
  const bool faithful = !decoder.Lossy();
  text->Commit();
  if (faithful) {
    disk.DiskBytes = bytes.Fingerprint();
    disk.DiskFile = status;
    disk.DiskFileTellsChanges = statusTellsChanges;
  }
}

void WriteMemoFile(fs::FileSystem& files, const MemoText& memo, const MemoFormat& format, MemoDiskRecord& disk,
                   const PathString& fileName,
                   const std::function<void(const BytesFingerprint& written)>& beforeReplace) {
  const TextEncoding encoding = format.Encoding.value_or(format.DefaultEncoding);
  FileReplacement replacement(files, fileName);
  if (replacement.TargetExists() && !TargetHoldsDiskBytes(replacement, disk)) replacement.KeepTargetBackup();
  BytesHasher written;
  MemoBytesEncoder encoder(encoding, format.WriteBOM, disk.CodePage, memo.Units(), [&](std::string_view bytes) {
    written.Add(bytes);
    replacement.Write(bytes);
  });
  memo.ReadText([&](MemoPiece piece) { encoder.Encode(piece); });
  encoder.Finish();
  const BytesFingerprint writtenBytes = written.Fingerprint();
  const fs::FileStatus newFile = replacement.Replace([&] {
    if (beforeReplace) beforeReplace(writtenBytes);
  });
  disk.DiskBytes = writtenBytes;
  disk.DiskFile = newFile;
  // Written just now: a change by another program could fall within the same clock tick.
  disk.DiskFileTellsChanges = false;
  replacement.MakeDurable();
}

}  // namespace noruteka

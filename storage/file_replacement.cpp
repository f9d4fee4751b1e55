// FileReplacement: the data file held alone, its new bytes in a temporary file, and one rename over it.
#include "storage/file_replacement.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/path_parts.h"
#include "storage/backup_file.h"
#include "storage/held_file_wait.h"
#include "storage/renamed_file.h"
#include "text/path_message.h"

namespace noruteka {
namespace {

// The size of the pieces a file is read and copied in.
constexpr std::size_t kPieceBytes = 1 << 20;

// Removes temporary files that a save killed part-way left beside the target. A save in progress
// holds its temporary file alone, so only abandoned ones can be held here.
void RemoveAbandonedTemporaryFiles(fs::FileSystem& files, const PathString& target) {
  const PathString folder = FolderOf(target);
  const PathString name = NameOf(target);
  for (const PathString& found : files.List(folder, name + PathFromAscii("."))) {
    if (!fs::IsTemporaryNameOf(found, name)) continue;
    const PathString path = JoinPath(folder, found);
    fs::Result result;
    if (std::unique_ptr<fs::File> abandoned = files.Open(path, fs::Access::ReadAppend, fs::Hold::Alone, result)) {
      files.RemoveHeld(path, *abandoned);
    }
  }
}

}  // namespace

bool SaveUnderWay(fs::FileSystem& files, const PathString& target) {
  const PathString name = NameOf(target);
  const std::vector<PathString> found = files.List(FolderOf(target), name + PathFromAscii("."));
  return std::any_of(found.begin(), found.end(),
                     [&](const PathString& one) { return fs::IsTemporaryNameOf(one, name); });
}

FileReplacement::FileReplacement(fs::FileSystem& files, const PathString& fileName) : files_(files) {
  auto refuse = [&](const std::u16string& why) {
    throw EFCreateError(u"Cannot replace " + QuotedPath(fileName) + u": " + why);
  };
  const fs::Resolved resolved = files_.ResolveUsersLinks(fileName);
  target_ = resolved.Path;
  const PathString folder = FolderOf(target_);
  if (files_.Status(folder).Type != fs::Kind::Folder) refuse(u"its folder does not exist");
  if (!files_.MayWriteFolder(folder)) refuse(u"its folder is not writable");

  // The name may change hands between a look and a hold: the hold counts only while the name
  // still names the file held.
  for (int attempt = 0; attempt < 100; ++attempt) {
    targetStatus_ = files_.Status(target_);
    if (targetStatus_.Type == fs::Kind::Missing || resolved.ForeignLink) {
      // A new file, or another user's link, which the rename replaces without reading it.
      RemoveAbandonedTemporaryFiles(files_, target_);
      return;
    }
    if (targetStatus_.Type != fs::Kind::Regular) refuse(u"not a regular file");
    // A read-only file stays read-only, also for root, whom the system lets write it.
    if (!targetStatus_.Writable) refuse(u"the file is read-only");
    fs::Result result;
    // Another copy reading the file is waited for a moment, one saving it as long as it is seen
    // at work.
    std::unique_ptr<fs::File> held = OpenOnceNotHeld(
        [&](fs::Result& tried) { return files_.Open(target_, fs::Access::ReadAppend, fs::Hold::Alone, tried); }, result,
        [&] { return SaveUnderWay(files_, target_); }, files_.HolderWait());
    if (!held) {
      if (result.Cause == fs::Fault::NotFound || result.Cause == fs::Fault::Link) continue;  // changed meanwhile
      if (result.Cause == fs::Fault::Held) refuse(u"another process holds the file");
      refuse(fs::Describe(result));
    }
    if (held->Status().Id != files_.Status(target_).Id) continue;
    held_ = std::move(held);
    // Taken after the hold: a temporary file is abandoned only while no save holds the target.
    RemoveAbandonedTemporaryFiles(files_, target_);
    return;
  }
  refuse(u"the file keeps changing");
}

FileReplacement::~FileReplacement() {
  if (temporary_) temporary_->Close();
  if (temporaryLive_) files_.Remove(temporaryName_);
}

void FileReplacement::ReadTarget(const std::function<void(std::string_view piece)>& sink) {
  // A small file needs no MiB: one byte past its size is enough to see its end in one read.
  const std::size_t pieceBytes =
      static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, held_->Status().Size + 1));
  std::vector<char> buffer(pieceBytes);
  for (std::uint64_t at = 0;;) {
    std::size_t got = 0;
    const fs::Result result = held_->Read(at, std::span<char>(buffer), got);
    if (!result.Ok()) throw EReadError(u"Cannot read " + QuotedPath(target_) + u": " + fs::Describe(result));
    if (got == 0) return;
    sink(std::string_view(buffer.data(), got));
    at += got;
  }
}

void FileReplacement::KeepTargetBackup() {
  KeepBackup(files_, target_, &targetStatus_, [&](fs::File& backup) {
    fs::Result written;
    ReadTarget([&](std::string_view piece) {
      if (written.Ok()) written = backup.Append(piece);
    });
    return written;
  });
}

fs::File& FileReplacement::Temporary() {
  if (temporary_) return *temporary_;
  fs::Result result;
  // Held alone while it is written: a save beside it never takes it for abandoned.
  temporary_ = files_.CreateTemporary(target_, fs::Hold::Alone, temporaryName_, result);
  if (!temporary_) {
    throw EFCreateError(u"Cannot create a temporary file beside " + QuotedPath(target_) + u": " + fs::Describe(result));
  }
  temporaryLive_ = true;
  return *temporary_;
}

void FileReplacement::Write(std::string_view bytes) {
  const fs::Result result = Temporary().Append(bytes);
  if (!result.Ok()) throw EWriteError(u"Cannot write " + QuotedPath(target_) + u": " + fs::Describe(result));
}

fs::FileStatus FileReplacement::Replace(const std::function<void()>& beforeRename) {
  fs::File& temporary = Temporary();
  auto fail = [&](const fs::Result& result) {
    throw EWriteError(u"Cannot write " + QuotedPath(target_) + u": " + fs::Describe(result));
  };
  fs::Result result = temporary.AdoptPermissions(held_ ? &targetStatus_ : nullptr);
  if (!result.Ok()) fail(result);
  result = temporary.Flush();
  if (!result.Ok()) fail(result);
  const fs::FileStatus written = temporary.Status();
  result = CloseBeforeRename(files_, temporary);
  if (!result.Ok()) fail(result);
  if (beforeRename) beforeRename();
  // Windows renames over no open file: the hold ends here, and a process that takes the old file
  // in this moment makes the rename fail rather than lose its bytes.
  if (held_ && !files_.RenamesOverOpenFiles()) held_->Close();
  result = files_.Rename(temporaryName_, target_);
  if (!result.Ok()) throw EFCreateError(u"Cannot replace " + QuotedPath(target_) + u": " + fs::Describe(result));
  temporaryLive_ = false;
  if (held_) held_->Close();
  return written;
}

void FileReplacement::MakeDurable() {
  // The renamed file's entry first (where the file is still open), then the folder that names it.
  fs::Result result = temporary_ ? FlushRenamed(files_, *temporary_) : fs::Result::Done();
  if (result.Ok()) result = files_.FlushFolder(FolderOf(target_));
  if (!result.Ok()) throw EWriteError(u"Cannot flush " + QuotedPath(target_) + u": " + fs::Describe(result));
}

}  // namespace noruteka

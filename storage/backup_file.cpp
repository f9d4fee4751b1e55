// KeepBackup: the bytes written to a temporary file and flushed, then named "<name>.<time>.bak" without overwriting.
#include "storage/backup_file.h"

#include <ctime>
#include <memory>
#include <string>

#include "base/errors.h"
#include "base/path_parts.h"
#include "storage/renamed_file.h"
#include "text/path_message.h"

namespace noruteka {
namespace {

// "YYYYMMDD-HHMMSS" of the local time now.
std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "00000000-000000";
  if (const std::tm* local = std::localtime(&now)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
  return stamp;
}

}  // namespace

void KeepBackup(fs::FileSystem& files, const PathString& of, const fs::FileStatus* like,
                const std::function<fs::Result(fs::File& backup)>& write) {
  PathString temporaryName;
  fs::Result result;
  std::unique_ptr<fs::File> backup = files.CreateTemporary(of, fs::Hold::Alone, temporaryName, result);
  if (!backup) {
    throw EFCreateError(u"Cannot create a backup of " + QuotedPath(of) + u": " + fs::Describe(result));
  }
  // The temporary file goes on every path but the one that names it.
  struct Abandon {
    fs::FileSystem& Files;
    const PathString& Name;
    bool Named = false;
    ~Abandon() {
      if (!Named) Files.Remove(Name);
    }
  } abandon{files, temporaryName};

  result = write(*backup);
  if (result.Ok() && like != nullptr) result = backup->AdoptPermissions(like);
  if (result.Ok()) result = backup->Flush();
  if (result.Ok()) result = CloseBeforeRename(files, *backup);
  if (!result.Ok()) throw EWriteError(u"Cannot write a backup of " + QuotedPath(of) + u": " + fs::Describe(result));

  const PathString base = of + PathFromAscii(".") + PathFromAscii(Stamp());
  for (int counter = 1; counter <= 1000; ++counter) {
    // Appended rather than added to "-": GCC 12 warns of an overlap in the latter (-Wrestrict).
    std::string suffix = counter == 1 ? std::string() : "-";
    if (counter != 1) suffix += std::to_string(counter);
    const PathString name = base + PathFromAscii(suffix) + PathFromAscii(".bak");
    result = files.RenameNew(temporaryName, name);
    if (result.Cause == fs::Fault::Exists) continue;
    if (!result.Ok()) break;
    abandon.Named = true;
    // The backup's entry, then its name, are on the disk before anything that it keeps is replaced.
    result = FlushRenamed(files, *backup);
    if (result.Ok()) result = files.FlushFolder(FolderOf(name));
    if (!result.Ok()) throw EWriteError(u"Cannot flush " + QuotedPath(name) + u": " + fs::Describe(result));
    return;
  }
  throw EFCreateError(u"No name for a backup of " + QuotedPath(of) + u": " + fs::Describe(result));
}

}  // namespace noruteka

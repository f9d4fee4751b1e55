// The table of what a file system promises: exclusive creates, holds, appends, renames, removals, links, listing.
#include "testkit/storage/file_system_promises.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "base/path_parts.h"

namespace noruteka::test {
namespace {

// Formats a result for a failure message as its kind and code; the kind is picked by Cause's
// integer value, so a Cause of value 2 with Code 0 shows as "exists (0)", and the names follow the
// order of fs::Fault's enumerators.
std::string Shown(const fs::Result& result) {
  static const char* const kinds[] = {"done",        "not found", "exists",   "held", "link",
                                      "not regular", "denied",    "no space", "other"};
  return std::string(kinds[static_cast<int>(result.Cause)]) + " (" + std::to_string(result.Code) + ")";
}

// One read of at most 4096 bytes from offset 0, enough for the few bytes these checks write; a
// failed read gives "(unreadable)", which matches no expected content, so the check fails.
std::string ReadWhole(fs::File& file) {
  std::string bytes(4096, '\0');
  std::size_t got = 0;
  if (!file.Read(0, std::span<char>(bytes), got).Ok()) return "(unreadable)";
  bytes.resize(got);
  return bytes;
}

}  // namespace

void CheckFileSystemPromises(const FileSystemUnderTest& system, const PromiseCheck& check) {
  // Each check goes through check with its name and an optional detail, usually the shown result,
  // that explains a failure.
  const auto expect = [&](bool held, const std::string& name, const std::string& detail = {}) {
    check(held, name, detail);
  };
  fs::FileSystem& files = system.Files;
  const auto path = [&](std::string_view name) { return JoinPath(system.Folder, PathFromAscii(name)); };
  fs::Result result;

  // ---- Exclusive creation, appends, reads ----
  std::unique_ptr<fs::File> file = files.Create(path("a"), fs::Hold::Shared, result);
  expect(file != nullptr, "a new name is created", Shown(result));
  // Every later check uses the file a, so nothing more is tried without it.
  if (!file) return;
  // The && chain stops at the first failed step, and Flush runs before the file is read back.
  const bool appended = file->Append("abc").Ok() && file->Append("def").Ok() && file->Flush().Ok();
  expect(appended && ReadWhole(*file) == "abcdef", "appends go at the end and read back", ReadWhole(*file));
  expect(file->Status().Type == fs::Kind::Regular && file->Status().Size == 6, "an open file says what it is",
         std::to_string(file->Status().Size));
  // Closing ends this file's hold before the holds below are taken on the same name.
  file->Close();
  // Create is exclusive: with a now present it must fail with Exists instead of opening it.
  bool refused = !files.Create(path("a"), fs::Hold::Shared, result);
  expect(refused && result.Cause == fs::Fault::Exists, "a taken name is never created over", Shown(result));
  refused = !files.Open(path("missing"), fs::Access::Read, fs::Hold::Shared, result);
  expect(refused && result.Cause == fs::Fault::NotFound, "a missing file does not open", Shown(result));
  const fs::FileStatus missing = files.Status(path("missing"));
  expect(missing.Type == fs::Kind::Missing, "a missing name's status says so");

  // ---- Holds ----
  {
    // Both readers stay open until the block ends, so the request to hold alone is made while two
    // reader holds exist.
    std::unique_ptr<fs::File> reader = files.Open(path("a"), fs::Access::Read, fs::Hold::Readers, result);
    std::unique_ptr<fs::File> second = files.Open(path("a"), fs::Access::Read, fs::Hold::Readers, result);
    expect(reader && second, "two readers hold a file together", Shown(result));
    refused = !files.Open(path("a"), fs::Access::ReadAppend, fs::Hold::Alone, result);
    expect(refused && result.Cause == fs::Fault::Held, "a file that readers hold is not held alone", Shown(result));
  }
  {
    std::unique_ptr<fs::File> alone = files.Open(path("a"), fs::Access::ReadAppend, fs::Hold::Alone, result);
    expect(alone != nullptr, "a file no one holds is held alone", Shown(result));
    refused = !files.Open(path("a"), fs::Access::Read, fs::Hold::Readers, result);
    expect(refused && result.Cause == fs::Fault::Held, "a file held alone is not held by readers", Shown(result));
    refused = !files.Open(path("a"), fs::Access::ReadAppend, fs::Hold::Alone, result);
    expect(refused && result.Cause == fs::Fault::Held, "a file held alone is not held alone twice", Shown(result));
  }
  // The opened file is a temporary destroyed at the end of this statement, so its hold is released
  // before the renames below.
  const bool again = files.Open(path("a"), fs::Access::ReadAppend, fs::Hold::Alone, result) != nullptr;
  expect(again, "a hold ends with its file", Shown(result));

  // ---- Renames and removals ----
  {
    std::unique_ptr<fs::File> b = files.Create(path("b"), fs::Hold::Shared, result);
    if (b) b->Append("bee");
  }
  // b was closed at the end of the block above; result is overwritten by the open right after, so
  // the rename is judged by what a then holds and by b being gone.
  result = files.Rename(path("b"), path("a"));
  std::unique_ptr<fs::File> renamed = files.Open(path("a"), fs::Access::Read, fs::Hold::Shared, result);
  expect(renamed && ReadWhole(*renamed) == "bee" && files.Status(path("b")).Type == fs::Kind::Missing,
         "a rename replaces the name it goes to", renamed ? ReadWhole(*renamed) : Shown(result));
  renamed.reset();
  { std::unique_ptr<fs::File> c = files.Create(path("c"), fs::Hold::Shared, result); }
  // c is empty and already closed; RenameNew must refuse because a exists and leave c where it
  // was.
  result = files.RenameNew(path("c"), path("a"));
  expect(result.Cause == fs::Fault::Exists && files.Status(path("c")).Type == fs::Kind::Regular,
         "a rename to a new name never replaces one", Shown(result));
  expect(files.Remove(path("c")).Ok() && files.Status(path("c")).Type == fs::Kind::Missing, "a name is removed");
  // Removing c a second time checks the NotFound fault.
  result = files.Remove(path("c"));
  expect(result.Cause == fs::Fault::NotFound, "a missing name is not removed", Shown(result));

  // ---- A lock file: made or opened, held, its name removed while held ----
  {
    // OpenOrCreate with Hold::Alone is the lock pattern: the first call makes lock, the second
    // must be refused while the first holds it.
    std::unique_ptr<fs::File> lock = files.OpenOrCreate(path("lock"), fs::Hold::Alone, result);
    expect(lock != nullptr, "a missing lock file is made", Shown(result));
    if (lock) {
      refused = !files.OpenOrCreate(path("lock"), fs::Hold::Alone, result);
      expect(refused, "a held lock file is not taken twice", Shown(result));
      // The name is removed while the file is still held; afterwards Status must report it missing
      // and a fresh OpenOrCreate must make a new lock file.
      expect(files.RemoveHeld(path("lock"), *lock).Ok(), "a held file's name is removed");
      lock->Close();
    }
  }
  expect(files.Status(path("lock")).Type == fs::Kind::Missing, "the name goes once the file is closed");
  const bool remade = files.OpenOrCreate(path("lock"), fs::Hold::Alone, result) != nullptr;
  expect(remade, "and the lock is made anew", Shown(result));

  // ---- Temporary names ----
  PathString first;
  PathString second;
  // Two temporaries from the same stem must get different names; after the stem and its dot come
  // six characters and .tmp, 6 + 4 = 10 more, which is what isTemporary checks together with the
  // prefix and suffix.
  std::unique_ptr<fs::File> t1 = files.CreateTemporary(path("stem"), fs::Hold::Alone, first, result);
  std::unique_ptr<fs::File> t2 = files.CreateTemporary(path("stem"), fs::Hold::Alone, second, result);
  const PathString stem = path("stem") + PathFromAscii(".");
  const auto isTemporary = [&](const PathString& name) {
    return name.size() == stem.size() + 10 && name.starts_with(stem) && name.ends_with(PathFromAscii(".tmp"));
  };
  expect(t1 && t2 && first != second && isTemporary(first) && isTemporary(second),
         "temporary files get names of their own, \"<stem>.XXXXXX.tmp\"", Shown(result));
  // Both temporaries are still open here; the prefix stem. must list exactly those two, and zzz
  // must match nothing.
  const std::vector<PathString> listed = files.List(system.Folder, PathFromAscii("stem."));
  expect(listed.size() == 2 && files.List(system.Folder, PathFromAscii("zzz")).empty(),
         "a folder lists the names with a prefix", std::to_string(listed.size()));
  t1.reset();
  t2.reset();

  // ---- Second names, folders ----
  result = files.HardLink(path("a"), path("a2"));
  if (result.Ok()) {
    // Equal Ids mean both names reach the same file.
    expect(files.Status(path("a2")).Id == files.Status(path("a")).Id, "a second name is the same file");
  } else {
    expect(true, "second names are not made on this file system", Shown(result));
  }
  expect(files.MakeFolder(path("sub"), true).Ok() && files.Status(path("sub")).Type == fs::Kind::Folder,
         "a folder is made");
  expect(files.MakeFolder(path("sub"), true).Cause == fs::Fault::Exists, "a folder is not made twice");
  refused = !files.Open(path("sub"), fs::Access::Read, fs::Hold::Shared, result);
  expect(refused, "a folder does not open as a file", Shown(result));
  expect(files.FlushFolder(system.Folder).Ok(), "a folder is flushed");

  // ---- Symbolic links, never followed but on purpose ----
  {
    std::unique_ptr<fs::File> secret = files.Create(path("secret"), fs::Hold::Shared, result);
    if (secret) secret->Append("secret");
  }
  // MakeLink is optional; without it, or when it fails, the function returns, since every check
  // below needs the link.
  if (!system.MakeLink || !system.MakeLink(path("link"), path("secret"))) {
    expect(true, "symbolic links are not made here: their checks are left out");
    return;
  }
  // Status reports the link itself, Kind::Link, not the regular file secret it points to.
  expect(files.Status(path("link")).Type == fs::Kind::Link, "a link's status is the link's own");
  refused = !files.Open(path("link"), fs::Access::Read, fs::Hold::Shared, result);
  expect(refused && result.Cause == fs::Fault::Link, "a link does not open", Shown(result));
  refused = !files.Create(path("link"), fs::Hold::Shared, result);
  expect(refused && result.Cause == fs::Fault::Exists, "a link's name is taken for a new file", Shown(result));
  refused = !files.OpenOrCreate(path("link"), fs::Hold::Alone, result);
  expect(refused, "a lock is never taken through a link", Shown(result));
  // Unlike Open, ResolveUsersLinks follows the link: a link the user made is not foreign, and its
  // resolved path reaches secret.
  const fs::Resolved own = files.ResolveUsersLinks(path("link"));
  expect(!own.ForeignLink && files.Status(own.Path).Id == files.Status(path("secret")).Id,
         "the user's own link is followed where asked");
  // At this point a holds "bee"; the rename must replace the link entry itself, leaving secret
  // untouched, as the next check reads.
  expect(files.Rename(path("a"), path("link")).Ok() && files.Status(path("link")).Type == fs::Kind::Regular,
         "a rename replaces the link itself");
  std::unique_ptr<fs::File> kept = files.Open(path("secret"), fs::Access::Read, fs::Hold::Shared, result);
  expect(kept && ReadWhole(*kept) == "secret", "and never what it pointed to", kept ? ReadWhole(*kept) : Shown(result));
  kept.reset();
  // MakeLink is known to be set here, since the check above returned otherwise; the link's target
  // nowhere does not exist and must not be made.
  if (system.MakeLink(path("dangling"), path("nowhere"))) {
    refused = !files.OpenOrCreate(path("dangling"), fs::Hold::Alone, result);
    expect(refused && files.Status(path("nowhere")).Type == fs::Kind::Missing,
           "nothing is made where a dangling link points", Shown(result));
    expect(files.Remove(path("dangling")).Ok() && files.Status(path("dangling")).Type == fs::Kind::Missing,
           "a link itself is removed");
  }
}

}  // namespace noruteka::test

// For tests only: a file system in memory that keeps what is durable apart from what was only written, so that a
// power cut can be simulated after any operation.
//
// A SimulatedDisk holds the files and folders; each SimulatedProcess is one process's view of it (a
// fs::FileSystem), with its own open files and holds, so that two copies of the program can share
// one disk and one of them can be killed. What a power cut keeps, conservatively:
//  - a file's bytes are on the disk once it was flushed; bytes appended since may be lost, whole
//    or cut at any point;
//  - a name made, renamed or removed is on the disk once its folder was flushed; until then any
//    of those changes may be lost, in any combination (a rename is one change: both names or
//    neither); no other order between them is assumed;
//  - nothing else: no file system's extra ordering.
// A kill keeps everything (the system still has it) and drops the process's holds.
//
//   SimulatedDisk disk;
//   disk.AddFolder("/memo");
//   disk.KeepImages(true);                          // the disk after each operation
//   SimulatedProcess run(disk);                     // a fs::FileSystem
//   ... the program's storage works on `run` ...
//   for (const DiskImage& state : PowerCutStates(disk.Images()[k])) { SimulatedDisk after(state); ... }
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/file_system.h"

namespace noruteka::test {

// What a mutating operation does.
enum class SimulatedAction : std::uint8_t {
  Create,       // a new file (a temporary one too)
  Append,       // bytes at a file's end
  Flush,        // a file's bytes put on the disk
  Rename,       // From's file under Name, replacing what Name named
  RenameNew,    // the same, only where Name is free
  Remove,       // a name removed
  Link,         // From's file under a second name, Name
  FlushFolder,  // a folder's names put on the disk
  MakeFolder,
};

// One mutating operation as the disk saw it: tests tell operations apart by these fields.
struct SimulatedOperation {
  std::size_t Index = 0;  // counts from 1, over every process of the disk
  int Process = 0;
  SimulatedAction Action = SimulatedAction::Create;
  // The name the operation works on (a file's or a folder's last part; a folder's whole path), and
  // for a rename or a link the name it starts from.
  std::string Name;
  std::string From;
  std::size_t Bytes = 0;  // an append's
  // "append .test.txt.recovery (12 bytes)", for messages.
  std::string What() const;
};

// The disk's contents at one moment: every file and folder, what is durable and what was only
// written. Copies share the bytes.
struct DiskImage {
  struct Node {
    fs::Kind Type = fs::Kind::Regular;
    std::shared_ptr<const std::string> Durable;  // the bytes on the disk
    std::shared_ptr<const std::string> Current;  // the bytes as written
    std::string LinkTarget;
    std::uint32_t Mode = 0600;
    std::uint32_t Owner = 0;
    std::int64_t Modified = 0;
  };
  // One change of a folder's names not yet on the disk: its entries change together.
  struct NameChange {
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> Entries;  // name -> node, or removed
  };
  struct Folder {
    std::map<std::string, std::uint64_t> Current;
    std::map<std::string, std::uint64_t> Durable;
    std::vector<NameChange> Pending;
    bool ReadOnly = false;
  };
  std::map<std::uint64_t, Node> Nodes;
  std::map<std::uint64_t, Folder> Folders;  // by the folder's node
  std::uint64_t Root = 1;
  std::uint64_t NextNode = 2;
  std::int64_t Clock = 0;
};

// The disks that a power cut right now may leave, each with everything on it durable and no two
// alike (at least one: the image as it is when nothing was pending).
std::vector<DiskImage> PowerCutStates(const DiskImage& image);

class SimulatedDisk {
public:
  // The user that processes run as, and another one, for links planted by someone else.
  static constexpr std::uint32_t kUser = 1000;
  static constexpr std::uint32_t kOtherUser = 1001;

  SimulatedDisk();
  explicit SimulatedDisk(DiskImage image);
  SimulatedDisk(const SimulatedDisk&) = delete;
  SimulatedDisk& operator=(const SimulatedDisk&) = delete;

  // Building a disk for a test: made durable at once.
  void AddFolder(const std::string& path);
  void AddFile(const std::string& path, std::string bytes, std::uint32_t mode = 0644, std::uint32_t owner = kUser);
  void AddLink(const std::string& path, const std::string& target, std::uint32_t owner = kUser);
  void SetReadOnly(const std::string& folder, bool readOnly);
  // The bytes of the regular file at path as written (no link followed); empty when there is none.
  std::optional<std::string> Bytes(const std::string& path) const;
  // The names in a folder as they are now.
  std::vector<std::string> Names(const std::string& folder) const;

  // Called after every operation that changes the disk, on the thread that made it, with no lock
  // held: it may look at the disk and make operations of its own. Set before any process works.
  void Observe(std::function<void(const SimulatedOperation&)> observer);
  // Keeps the image after every operation that changes the disk (taken inside the operation, so
  // that each one shows the disk exactly after its operation, whatever other threads do).
  void KeepImages(bool keep);
  // The images kept so far: [k] is the disk after operation k + 1, with what the operation was.
  std::vector<std::pair<SimulatedOperation, DiskImage>> Images() const;
  // Called between the open of an existing file and the taking of its hold (two calls on Linux),
  // with no lock held: another process may change the name meanwhile.
  void BetweenOpenAndHold(std::function<void(const std::string& path)> hook);
  // A full disk: every operation that needs room (a create, an append, a link, a folder made)
  // fails with Fault::NoSpace until the disk is freed again.
  void SetFull(bool full);
  // A file system whose hard links get an identity of their own (sshfs): a link made from now on
  // is a new file with the same bytes, as far as anyone can tell by asking.
  void SetLinksOfTheirOwn(bool own);
  // Consulted before every operation that changes the disk: a fault it returns is that
  // operation's result, and nothing changes.
  void InjectFaults(std::function<std::optional<fs::Fault>(const SimulatedOperation&)> rule);
  DiskImage Image() const;
  std::size_t Operations() const;

private:
  friend class SimulatedProcess;
  struct OpenFile {
    std::uint64_t Node = 0;
    int Process = 0;
    fs::Hold Hold = fs::Hold::Shared;
    bool Open = true;
  };
  // Runs one mutating operation under the lock, then tells the observer.
  template <class Change>
  fs::Result Mutate(int process, SimulatedOperation operation, Change change);
  std::optional<std::uint64_t> Find(const std::string& path) const;  // the node a path names, no link followed
  std::optional<std::uint64_t> FolderNode(const std::string& folder) const;
  bool HoldConflicts(std::uint64_t node, fs::Hold hold, std::size_t except) const;
  fs::FileStatus StatusOf(std::uint64_t node) const;
  void MakeEntry(std::uint64_t folder, const std::string& name, std::optional<std::uint64_t> node, bool durable);

  mutable std::recursive_mutex mutex_;
  DiskImage image_;
  std::vector<OpenFile> openFiles_;
  std::size_t operations_ = 0;
  int processes_ = 0;
  std::vector<bool> dead_;  // by process number
  bool keepImages_ = false;
  bool full_ = false;
  bool linksOfTheirOwn_ = false;
  std::vector<std::pair<SimulatedOperation, DiskImage>> images_;
  std::function<void(const SimulatedOperation&)> observer_;
  std::function<void(const std::string& path)> betweenOpenAndHold_;
  std::function<std::optional<fs::Fault>(const SimulatedOperation&)> faults_;
};

// One process on a simulated disk: a fs::FileSystem whose open files and holds are its own. Kill
// ends it: its holds go, and every later call of it fails without touching the disk.
class SimulatedProcess final : public fs::FileSystem {
public:
  explicit SimulatedProcess(SimulatedDisk& disk);
  ~SimulatedProcess() override;
  void Kill();
  int Number() const noexcept { return number_; }

  std::unique_ptr<fs::File> Open(const PathString& path, fs::Access access, fs::Hold hold, fs::Result& result) override;
  std::unique_ptr<fs::File> Create(const PathString& path, fs::Hold hold, fs::Result& result) override;
  std::unique_ptr<fs::File> OpenOrCreate(const PathString& path, fs::Hold hold, fs::Result& result) override;
  std::unique_ptr<fs::File> CreateTemporary(const PathString& stem, fs::Hold hold, PathString& name,
                                            fs::Result& result) override;
  fs::Result Rename(const PathString& from, const PathString& to) override;
  fs::Result RenameNew(const PathString& from, const PathString& to) override;
  fs::Result Remove(const PathString& path) override;
  fs::Result RemoveHeld(const PathString& path, fs::File& file) override;
  fs::Result HardLink(const PathString& existing, const PathString& name) override;
  fs::Result FlushFolder(const PathString& folder) override;
  fs::Result MakeFolder(const PathString& path, bool forUserAlone) override;
  fs::FileStatus Status(const PathString& path) override;
  std::vector<PathString> List(const PathString& folder, const PathString& prefix) override;
  fs::Resolved ResolveUsersLinks(const PathString& path) override;
  bool MayWriteFolder(const PathString& folder) override;
  bool RenamesOverOpenFiles() const noexcept override { return true; }
  // The disk's clock, which every change moves on by one.
  std::int64_t Now() noexcept override;
  // Its processes take turns on one thread: a holder cannot let go while another waits.
  fs::HeldFileWait HolderWait() const noexcept override {
    return {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
  }

private:
  class SimulatedFile;
  fs::Result RenameEntry(const PathString& from, const PathString& to, bool replace);
  std::unique_ptr<fs::File> OpenNode(const PathString& path, bool create, bool mayExist, fs::Hold hold,
                                     fs::Result& result);

  SimulatedDisk& disk_;
  int number_;
  unsigned temporaries_ = 0;
};

}  // namespace noruteka::test

// The simulated disk: files and folders in memory, what is durable apart from what was written, and the states a
// power cut may leave.
#include "testkit/storage/simulated_file_system.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <set>
#include <string_view>
#include <utility>

#include "base/path_parts.h"

namespace noruteka::test {
namespace {

// A failed result carrying the fault and an errno-style code. It uses EIO unless the caller has a
// more specific code.
fs::Result Fail(fs::Fault fault, int code = EIO) noexcept { return fs::Result{fault, code}; }

// The record that the fault rule, the observer and the kept images all see. `From` is set only for
// renames and links, and `Bytes` only for appends.
SimulatedOperation Operation(SimulatedAction action, std::string name, std::string from = {}, std::size_t bytes = 0) {
  SimulatedOperation operation;
  operation.Action = action;
  operation.Name = std::move(name);
  operation.From = std::move(from);
  operation.Bytes = bytes;
  return operation;
}

// File contents are shared immutable strings. `Durable` and `Current` can point at the same bytes
// until an append replaces `Current` with a new string.
std::shared_ptr<const std::string> MakeBytes(std::string bytes) {
  return std::make_shared<const std::string>(std::move(bytes));
}

// Equal when both pointers are the same, including both null, or when both are non-null with equal
// contents.
bool SameBytes(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
  return a == b || (a && b && *a == *b);
}

// The components of an absolute path: "/memo/test.txt" gives "memo", "test.txt".
std::vector<std::string> Components(const std::string& path) {
  // Empty parts are skipped: "//a//b/" gives "a", "b", and "" or "/" gives nothing, which `Find`
  // takes as the root.
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) parts.push_back(path.substr(at, end - at));
    // Steps past the slash. On the last part, `end` is the size, so `at` passes the end and the
    // loop stops.
    at = end + 1;
  }
  return parts;
}

// Every subset of the pending changes that a power cut may have put on the disk, as the names
// they give: all of them when there are few, else every prefix and every "all but one".
std::vector<std::map<std::string, std::uint64_t>> DurableNameChoices(const DiskImage::Folder& folder) {
  const std::vector<DiskImage::NameChange>& pending = folder.Pending;
  std::vector<std::vector<bool>> subsets;
  const std::size_t n = pending.size();
  // With six or fewer pending changes, all 2^n subsets are tried, 64 at most. For example, n = 2
  // gives masks 0 to 3: none, first, second, both.
  if (n <= 6) {
    for (std::size_t mask = 0; mask < (std::size_t{1} << n); ++mask) {
      std::vector<bool> subset(n);
      for (std::size_t i = 0; i < n; ++i) subset[i] = (mask >> i & 1) != 0;
      subsets.push_back(subset);
    }
  } else {
    // Above six, this yields n+1 prefixes plus n "all but one" sets, 2n+1 in total: n = 7 gives 8
    // + 7 = 15. "All but the last" equals the prefix of n-1, and such repeats are merged later by
    // fingerprint.
    for (std::size_t prefix = 0; prefix <= n; ++prefix) {
      std::vector<bool> subset(n);
      for (std::size_t i = 0; i < prefix; ++i) subset[i] = true;
      subsets.push_back(subset);
    }
    for (std::size_t left = 0; left < n; ++left) {
      std::vector<bool> subset(n, true);
      subset[left] = false;
      subsets.push_back(subset);
    }
  }
  std::vector<std::map<std::string, std::uint64_t>> choices;
  for (const std::vector<bool>& subset : subsets) {
    // Each choice starts from the durable names and lays the chosen changes over them in the order
    // they were made, so a later change to the same name wins. A null node removes the name.
    std::map<std::string, std::uint64_t> names = folder.Durable;
    for (std::size_t i = 0; i < n; ++i) {
      if (!subset[i]) continue;
      for (const auto& [name, node] : pending[i].Entries) {
        if (node) {
          names[name] = *node;
        } else {
          names.erase(name);
        }
      }
    }
    choices.push_back(std::move(names));
  }
  return choices;
}

// The bytes a power cut may leave of a file: what was flushed, all that was written, or what was
// flushed and half of what was appended since.
std::vector<std::shared_ptr<const std::string>> DataChoices(const DiskImage::Node& node) {
  const std::shared_ptr<const std::string>& durable = node.Durable;
  const std::shared_ptr<const std::string>& current = node.Current;
  std::vector<std::shared_ptr<const std::string>> choices;
  choices.reserve(3);
  // Current bytes always come first. When durable and current hold the same bytes, that is the
  // only choice.
  choices.push_back(current);
  if (SameBytes(durable, current)) return choices;
  choices.push_back(durable);
  // The half-append choice exists only when current extends durable by at least two bytes.
  // Example: durable 10 bytes, current 15 starting with them; tail 5 keeps 10 + 2 = 12 bytes.
  if (current->size() > durable->size() + 1 && current->compare(0, durable->size(), *durable) == 0) {
    const std::size_t tail = current->size() - durable->size();
    choices.push_back(MakeBytes(current->substr(0, durable->size() + tail / 2)));
  }
  return choices;
}

// A text that tells two disks apart by everything a program could see on them.
std::string Fingerprint(const DiskImage& image) {
  // Walks from the root through current names in map order, so equal disks give equal text. Each
  // entry records its path, kind, node id, a hash of the bytes for regular files, and the link
  // target.
  std::string key;
  std::function<void(std::uint64_t, const std::string&)> walk = [&](std::uint64_t folder, const std::string& path) {
    for (const auto& [name, id] : image.Folders.at(folder).Current) {
      const DiskImage::Node& node = image.Nodes.at(id);
      key += path + "/" + name + ":" + std::to_string(static_cast<int>(node.Type)) + ":" + std::to_string(id) + ":";
      if (node.Type == fs::Kind::Regular) key += std::to_string(std::hash<std::string_view>()(*node.Current));
      key += node.LinkTarget + "\n";
      // Descends into folders. A node with two names is written once under each name.
      if (node.Type == fs::Kind::Folder) walk(id, path + "/" + name);
    }
  };
  walk(image.Root, "");
  return key;
}

}  // namespace

// Works like an odometer over each folder's name choices. For each combination it rebuilds the
// reachable tree, then runs an inner odometer over each reached file's byte choices and keeps each
// state whose fingerprint is new. Every state has `Durable` equal to `Current` and no pending
// changes, so it can be cut again.
std::vector<DiskImage> PowerCutStates(const DiskImage& image) {
  // The folders' choices, one folder after another, in every combination.
  std::vector<std::uint64_t> folders;
  std::vector<std::vector<std::map<std::string, std::uint64_t>>> folderChoices;
  for (const auto& [id, folder] : image.Folders) {
    folders.push_back(id);
    folderChoices.push_back(DurableNameChoices(folder));
  }
  std::vector<DiskImage> states;
  std::set<std::string> seen;
  // One digit per folder, each counting through that folder's choices.
  std::vector<std::size_t> pick(folders.size(), 0);
  for (;;) {
    // Only the root, next id and clock are copied. Folders and nodes are added as they are
    // reached, so anything whose every name is gone in this choice is dropped.
    DiskImage names;
    names.Root = image.Root;
    names.NextNode = image.NextNode;
    names.Clock = image.Clock;
    // The folders and files that the chosen names still reach.
    std::vector<std::uint64_t> reached;
    std::function<void(std::uint64_t)> reach = [&](std::uint64_t folderId) {
      const std::size_t index =
          static_cast<std::size_t>(std::find(folders.begin(), folders.end(), folderId) - folders.begin());
      DiskImage::Folder folder;
      folder.ReadOnly = image.Folders.at(folderId).ReadOnly;
      // The chosen names become both current and durable, and `Pending` stays empty.
      folder.Current = folder.Durable = folderChoices[index][pick[index]];
      names.Folders[folderId] = folder;
      for (const auto& [name, id] : folder.Current) {
        // Skipping nodes already reached avoids adding a hard-linked file twice.
        if (names.Nodes.count(id) != 0) continue;  // a second name of a file
        names.Nodes[id] = image.Nodes.at(id);
        if (image.Nodes.at(id).Type == fs::Kind::Folder) {
          reach(id);
        } else if (image.Nodes.at(id).Type == fs::Kind::Regular) {
          reached.push_back(id);
        }
      }
    };
    // The root is copied before the walk, since no folder names it.
    names.Nodes[image.Root] = image.Nodes.at(image.Root);
    reach(image.Root);
    // Each reached file's bytes, in every combination.
    std::vector<std::vector<std::shared_ptr<const std::string>>> dataChoices;
    // Each reached file gets one to three byte choices.
    for (const std::uint64_t id : reached) dataChoices.push_back(DataChoices(image.Nodes.at(id)));
    std::vector<std::size_t> data(reached.size(), 0);
    for (;;) {
      DiskImage state = names;
      for (std::size_t i = 0; i < reached.size(); ++i) {
        DiskImage::Node& node = state.Nodes[reached[i]];
        node.Durable = node.Current = dataChoices[i][data[i]];
      }
      if (seen.insert(Fingerprint(state)).second) states.push_back(std::move(state));
      std::size_t i = 0;
      while (i < data.size() && ++data[i] == dataChoices[i].size()) data[i++] = 0;
      if (i == data.size()) break;
    }
    std::size_t f = 0;
    while (f < pick.size() && ++pick[f] == folderChoices[f].size()) pick[f++] = 0;
    if (f == pick.size()) break;
  }
  return states;
}

// ---- The disk ----------------------------------------------------------------------------------------------------

SimulatedDisk::SimulatedDisk() {
  // The root folder gets mode 0755; its owner keeps the default.
  DiskImage::Node root;
  root.Type = fs::Kind::Folder;
  root.Mode = 0755;
  image_.Nodes[image_.Root] = root;
  image_.Folders[image_.Root] = DiskImage::Folder{};
}

// Starts from a given image, such as a state from `PowerCutStates`.
SimulatedDisk::SimulatedDisk(DiskImage image) : image_(std::move(image)) {}

// With `durable` true (setup only), the folder's whole current listing is copied into `Durable`.
// Otherwise the single change is queued in `Pending` until `FlushFolder` or a power-cut choice
// applies it.
void SimulatedDisk::MakeEntry(std::uint64_t folder, const std::string& name, std::optional<std::uint64_t> node,
                              bool durable) {
  DiskImage::Folder& entries = image_.Folders[folder];
  if (node) {
    entries.Current[name] = *node;
  } else {
    entries.Current.erase(name);
  }
  if (durable) {
    entries.Durable = entries.Current;
  } else {
    entries.Pending.push_back(DiskImage::NameChange{{{name, node}}});
  }
}

// Walks current names from the root without following links. A path through a non-folder fails,
// since only folders have listings. An empty path gives the root.
std::optional<std::uint64_t> SimulatedDisk::Find(const std::string& path) const {
  std::uint64_t at = image_.Root;
  for (const std::string& part : Components(path)) {
    const auto folder = image_.Folders.find(at);
    if (folder == image_.Folders.end()) return std::nullopt;
    const auto entry = folder->second.Current.find(part);
    if (entry == folder->second.Current.end()) return std::nullopt;
    at = entry->second;
  }
  return at;
}

// Empty for missing paths and for anything that is not a folder.
std::optional<std::uint64_t> SimulatedDisk::FolderNode(const std::string& folder) const {
  const std::optional<std::uint64_t> node = Find(folder);
  if (!node || image_.Nodes.at(*node).Type != fs::Kind::Folder) return std::nullopt;
  return node;
}

// A setup helper. It walks existing parts and makes each missing folder durable at once, owned by
// the user with mode 0755. The mutex is recursive because `AddFile` and `AddLink` call this while
// holding it.
void SimulatedDisk::AddFolder(const std::string& path) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::uint64_t at = image_.Root;
  for (const std::string& part : Components(path)) {
    DiskImage::Folder& folder = image_.Folders[at];
    const auto entry = folder.Current.find(part);
    if (entry != folder.Current.end()) {
      at = entry->second;
      continue;
    }
    const std::uint64_t id = image_.NextNode++;
    DiskImage::Node node;
    node.Type = fs::Kind::Folder;
    node.Mode = 0755;
    node.Owner = kUser;
    image_.Nodes[id] = node;
    image_.Folders[id] = DiskImage::Folder{};
    MakeEntry(at, part, id, true);
    at = id;
  }
}

// Makes the folders first, so dereferencing `FolderNode` below relies on `AddFolder`. An existing
// name is pointed at the new node, and the bytes are durable at once.
void SimulatedDisk::AddFile(const std::string& path, std::string bytes, std::uint32_t mode, std::uint32_t owner) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  AddFolder(FolderOf(path));
  const std::uint64_t id = image_.NextNode++;
  DiskImage::Node node;
  node.Durable = node.Current = MakeBytes(std::move(bytes));
  node.Mode = mode;
  node.Owner = owner;
  image_.Nodes[id] = node;
  MakeEntry(*FolderNode(FolderOf(path)), NameOf(path), id, true);
}

// The owner lets a test make a link that is not the user's, which `ResolveUsersLinks` refuses to
// follow.
void SimulatedDisk::AddLink(const std::string& path, const std::string& target, std::uint32_t owner) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  AddFolder(FolderOf(path));
  const std::uint64_t id = image_.NextNode++;
  DiskImage::Node node;
  node.Type = fs::Kind::Link;
  node.LinkTarget = target;
  node.Mode = 0777;
  node.Owner = owner;
  image_.Nodes[id] = node;
  MakeEntry(*FolderNode(FolderOf(path)), NameOf(path), id, true);
}

// Does nothing if the path is not a folder. A read-only folder refuses create, rename, remove,
// link and make folder inside it, but not appends to files already open.
void SimulatedDisk::SetReadOnly(const std::string& folder, bool readOnly) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (const auto node = FolderNode(folder)) image_.Folders[*node].ReadOnly = readOnly;
}

// Returns the current bytes, not the durable ones; empty for missing or non-regular paths.
std::optional<std::string> SimulatedDisk::Bytes(const std::string& path) const {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::optional<std::uint64_t> node = Find(path);
  if (!node || image_.Nodes.at(*node).Type != fs::Kind::Regular) return std::nullopt;
  return *image_.Nodes.at(*node).Current;
}

// Names come in map order, so they are sorted.
std::vector<std::string> SimulatedDisk::Names(const std::string& folder) const {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> names;
  if (const auto node = FolderNode(folder)) {
    for (const auto& entry : image_.Folders.at(*node).Current) names.push_back(entry.first);
  }
  return names;
}

// The observer runs after the disk lock is released, and only for operations that succeeded.
void SimulatedDisk::Observe(std::function<void(const SimulatedOperation&)> observer) {
  observer_ = std::move(observer);
}

// The hook runs in a plain open, without the lock, between the name lookup and the hold. A test
// can change the disk there.
void SimulatedDisk::BetweenOpenAndHold(std::function<void(const std::string& path)> hook) {
  betweenOpenAndHold_ = std::move(hook);
}

// When on, each successful mutation stores a copy of the whole image after it, paired with its
// operation.
void SimulatedDisk::KeepImages(bool keep) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  keepImages_ = keep;
}

std::vector<std::pair<SimulatedOperation, DiskImage>> SimulatedDisk::Images() const {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  return images_;
}

// The rule sees each mutation before it happens, with `Index` and `Process` set. Returning a fault
// makes the mutation fail with that fault and EIO, and nothing changes.
void SimulatedDisk::InjectFaults(std::function<std::optional<fs::Fault>(const SimulatedOperation&)> rule) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  faults_ = std::move(rule);
}

// Only creates, appends, links and folder making fail with NoSpace. Renames, removes and flushes
// still succeed.
void SimulatedDisk::SetFull(bool full) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  full_ = full;
}

// When on, a hard link gets a copy of the node, so later appends through one name do not show
// through the other.
void SimulatedDisk::SetLinksOfTheirOwn(bool own) {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  linksOfTheirOwn_ = own;
}

DiskImage SimulatedDisk::Image() const {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  return image_;
}

// Counts only successful mutations; failed and refused ones are not counted.
std::size_t SimulatedDisk::Operations() const {
  const std::lock_guard<std::recursive_mutex> lock(mutex_);
  return operations_;
}

std::string SimulatedOperation::What() const {
  switch (Action) {
    case SimulatedAction::Create: return "create " + Name;
    case SimulatedAction::Append: return "append " + Name + " (" + std::to_string(Bytes) + " bytes)";
    case SimulatedAction::Flush: return "flush " + Name;
    case SimulatedAction::Rename: return "rename " + From + " -> " + Name;
    case SimulatedAction::RenameNew: return "rename (new) " + From + " -> " + Name;
    case SimulatedAction::Remove: return "remove " + Name;
    case SimulatedAction::Link: return "link " + From + " as " + Name;
    case SimulatedAction::FlushFolder: return "flush folder " + Name;
    case SimulatedAction::MakeFolder: return "make folder " + Name;
  }
  // Reached only for an action outside the switch.
  return Name;
}

// Checks run in order: dead process, index, room, injected fault, then the change itself. Only
// success increments the count and the clock. A failed operation's index is reused by the next
// one.
template <class Change>
fs::Result SimulatedDisk::Mutate(int process, SimulatedOperation operation, Change change) {
  {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (dead_[static_cast<std::size_t>(process)]) return Fail(fs::Fault::Other);
    operation.Index = operations_ + 1;
    operation.Process = process;
    const bool needsRoom = operation.Action == SimulatedAction::Create || operation.Action == SimulatedAction::Append ||
                           operation.Action == SimulatedAction::Link || operation.Action == SimulatedAction::MakeFolder;
    if (full_ && needsRoom) return Fail(fs::Fault::NoSpace, ENOSPC);
    if (faults_) {
      if (const std::optional<fs::Fault> fault = faults_(operation)) return Fail(*fault);
    }
    const fs::Result result = change();
    if (!result.Ok()) return result;
    ++operations_;
    ++image_.Clock;
    // The copy is taken after the change, so it shows the disk just after this operation.
    if (keepImages_) images_.emplace_back(operation, image_);
  }
  if (observer_) observer_(operation);
  return fs::Result::Done();
}

// A shared hold never conflicts. An Alone hold conflicts with any non-shared open of the same
// node. Two holds that are neither Shared nor Alone do not conflict. `except` skips one entry;
// callers here pass -1, meaning none.
bool SimulatedDisk::HoldConflicts(std::uint64_t node, fs::Hold hold, std::size_t except) const {
  if (hold == fs::Hold::Shared) return false;
  for (std::size_t i = 0; i < openFiles_.size(); ++i) {
    const OpenFile& other = openFiles_[i];
    if (i == except || !other.Open || other.Node != node || other.Hold == fs::Hold::Shared) continue;
    if (hold == fs::Hold::Alone || other.Hold == fs::Hold::Alone) return true;
  }
  return false;
}

// Every node reports device 1, and the group equals the owner. Size is nonzero only for regular
// files. `Writable` checks the owner write bit (0200) for the user's nodes and the others bit
// (0002) otherwise: mode 0644 is writable if the user owns it, not if another does.
fs::FileStatus SimulatedDisk::StatusOf(std::uint64_t id) const {
  const DiskImage::Node& node = image_.Nodes.at(id);
  fs::FileStatus status;
  status.Type = node.Type;
  status.Id = fs::FileId{1, id};
  status.Size = node.Type == fs::Kind::Regular ? node.Current->size() : 0;
  status.Modified = node.Modified;
  status.Mode = node.Mode;
  status.Owner = node.Owner;
  status.Group = node.Owner;
  status.OwnedByUserOrAdmin = node.Owner == kUser || node.Owner == 0;
  status.Writable = (node.Mode & (node.Owner == kUser ? 0200u : 0002u)) != 0;
  return status;
}

// ---- A process ---------------------------------------------------------------------------------------------------

class SimulatedProcess::SimulatedFile final : public fs::File {
public:
  // Holds an index into `openFiles_`. Entries are never erased, only marked closed, so the index
  // stays valid.
  SimulatedFile(SimulatedDisk& disk, int process, std::size_t openFile, std::string path)
      : disk_(disk), process_(process), openFile_(openFile), path_(std::move(path)) {}
  // Closing on destruction ends the hold.
  ~SimulatedFile() override { Close(); }

  // Reads the current bytes, so unflushed appends are seen. Reading at or past the end gives zero
  // bytes and succeeds.
  fs::Result Read(std::uint64_t at, std::span<char> into, std::size_t& got) override {
    const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
    got = 0;
    if (!Usable()) return Fail(fs::Fault::Other, EBADF);
    const std::string& bytes = *disk_.image_.Nodes.at(Node()).Current;
    if (at >= bytes.size()) return fs::Result::Done();
    got = std::min<std::size_t>(into.size(), bytes.size() - static_cast<std::size_t>(at));
    std::copy_n(bytes.data() + at, got, into.data());
    return fs::Result::Done();
  }

  fs::Result Append(std::string_view bytes) override {
    // Builds a new string instead of changing the old one, which `Durable` and kept images may
    // share. `Modified` takes the clock before `Mutate` advances it.
    return disk_.Mutate(process_, Operation(SimulatedAction::Append, Name(), {}, bytes.size()), [&] {
      if (!Usable()) return Fail(fs::Fault::Other, EBADF);
      DiskImage::Node& node = disk_.image_.Nodes.at(Node());
      std::string grown = *node.Current;
      grown.append(bytes);
      node.Current = std::make_shared<const std::string>(std::move(grown));
      node.Modified = disk_.image_.Clock;
      return fs::Result::Done();
    });
  }

  // Makes the file's bytes durable, but not its name: a new file still needs `FlushFolder`.
  fs::Result Flush() override {
    return disk_.Mutate(process_, Operation(SimulatedAction::Flush, Name()), [&] {
      if (!Usable()) return Fail(fs::Fault::Other, EBADF);
      DiskImage::Node& node = disk_.image_.Nodes.at(Node());
      node.Durable = node.Current;
      return fs::Result::Done();
    });
  }

  // Gives an empty status when the file is closed or its process is dead.
  fs::FileStatus Status() override {
    const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
    if (!Usable()) return fs::FileStatus{};
    return disk_.StatusOf(Node());
  }

  // Takes the mode from `like`, or 0644 without one. This is not a mutation, so there is no
  // operation, no fault and no clock step.
  fs::Result AdoptPermissions(const fs::FileStatus* like) override {
    const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
    if (!Usable()) return Fail(fs::Fault::Other, EBADF);
    disk_.image_.Nodes.at(Node()).Mode = like != nullptr ? like->Mode : 0644;
    return fs::Result::Done();
  }

  // Not a disk operation, so it can be called more than once.
  fs::Result Close() override {
    const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
    disk_.openFiles_[openFile_].Open = false;
    return fs::Result::Done();
  }

private:
  bool Usable() const { return disk_.openFiles_[openFile_].Open && !disk_.dead_[static_cast<std::size_t>(process_)]; }
  // The name the file has now (it may have been renamed since it was opened), for messages.
  std::string Name() const {
    // Searches every folder's current names and returns the first match in map order. Falls back
    // to the opened path's name when no name is left.
    const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
    for (const auto& folder : disk_.image_.Folders) {
      for (const auto& [name, node] : folder.second.Current) {
        if (node == Node()) return name;
      }
    }
    return NameOf(path_);
  }
  std::uint64_t Node() const { return disk_.openFiles_[openFile_].Node; }

  SimulatedDisk& disk_;
  int process_;
  std::size_t openFile_;
  std::string path_;
};

// The process number is its index in `dead_`.
SimulatedProcess::SimulatedProcess(SimulatedDisk& disk) : disk_(disk) {
  const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
  number_ = disk_.processes_++;
  disk_.dead_.push_back(false);
}

SimulatedProcess::~SimulatedProcess() = default;

// After `Kill`, this process's calls fail, and all its files close so their holds end.
void SimulatedProcess::Kill() {
  const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
  disk_.dead_[static_cast<std::size_t>(number_)] = true;
  for (SimulatedDisk::OpenFile& file : disk_.openFiles_) {
    if (file.Process == number_) file.Open = false;
  }
}

// The create path runs as a Create operation inside `Mutate`, so it can be faulted, counted and
// kept. The `open` lambda fills `file` on success.
std::unique_ptr<fs::File> SimulatedProcess::OpenNode(const PathString& path, bool create, bool mayExist, fs::Hold hold,
                                                     fs::Result& result) {
  std::unique_ptr<fs::File> file;
  auto open = [&]() -> fs::Result {
    const std::optional<std::uint64_t> folder = disk_.FolderNode(FolderOf(path));
    if (!folder) return Fail(fs::Fault::NotFound, ENOENT);
    const std::optional<std::uint64_t> existing = disk_.Find(path);
    std::uint64_t node = 0;
    if (existing) {
      if (!mayExist) return Fail(fs::Fault::Exists, EEXIST);
      const DiskImage::Node& found = disk_.image_.Nodes.at(*existing);
      // Links are not followed: opening a link's name fails with Link and ELOOP.
      if (found.Type == fs::Kind::Link) return Fail(fs::Fault::Link, ELOOP);
      if (found.Type != fs::Kind::Regular) return Fail(fs::Fault::NotRegular, EISDIR);
      node = *existing;
    } else {
      if (!create) return Fail(fs::Fault::NotFound, ENOENT);
      // Read-only is checked only when creating; an existing file in a read-only folder still
      // opens.
      if (disk_.image_.Folders.at(*folder).ReadOnly) return Fail(fs::Fault::Denied, EACCES);
      node = disk_.image_.NextNode++;
      DiskImage::Node made;
      // A new file starts with empty durable bytes, and its name stays pending.
      made.Durable = made.Current = MakeBytes(std::string());
      made.Owner = SimulatedDisk::kUser;
      made.Modified = disk_.image_.Clock;
      disk_.image_.Nodes[node] = made;
      disk_.MakeEntry(*folder, NameOf(path), node, false);
    }
    // The -1 leaves no entry exempt from the conflict check.
    if (disk_.HoldConflicts(node, hold, static_cast<std::size_t>(-1))) return Fail(fs::Fault::Held, EAGAIN);
    disk_.openFiles_.push_back(SimulatedDisk::OpenFile{node, number_, hold, true});
    file = std::make_unique<SimulatedFile>(disk_, number_, disk_.openFiles_.size() - 1, path);
    return fs::Result::Done();
  };
  if (!create) {
    // Opening changes nothing on the disk: no operation to cut after. The name is looked up
    // first and the hold taken after, as a lock follows an open.
    std::uint64_t node = 0;
    {
      const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
      if (disk_.dead_[static_cast<std::size_t>(number_)]) {
        result = Fail(fs::Fault::Other);
        return nullptr;
      }
      const std::optional<std::uint64_t> folder = disk_.FolderNode(FolderOf(path));
      const std::optional<std::uint64_t> existing = disk_.Find(path);
      if (!folder || !existing) {
        result = Fail(fs::Fault::NotFound, ENOENT);
        return nullptr;
      }
      const DiskImage::Node& found = disk_.image_.Nodes.at(*existing);
      if (found.Type != fs::Kind::Regular) {
        result = found.Type == fs::Kind::Link ? Fail(fs::Fault::Link, ELOOP) : Fail(fs::Fault::NotRegular, EISDIR);
        return nullptr;
      }
      node = *existing;
    }
    // The hook runs without the lock held.
    if (disk_.betweenOpenAndHold_) disk_.betweenOpenAndHold_(path);
    const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
    // The hold is checked again after the hook. The name is not looked up again, so the file opens
    // on the node found first even if the hook renamed or removed it.
    if (disk_.HoldConflicts(node, hold, static_cast<std::size_t>(-1))) {
      result = Fail(fs::Fault::Held, EAGAIN);
      return nullptr;
    }
    disk_.openFiles_.push_back(SimulatedDisk::OpenFile{node, number_, hold, true});
    result = fs::Result::Done();
    return std::make_unique<SimulatedFile>(disk_, number_, disk_.openFiles_.size() - 1, path);
  }
  // If the operation fails, `file` stays null.
  result = disk_.Mutate(number_, Operation(SimulatedAction::Create, NameOf(path)), open);
  return file;
}

// The access mode is ignored.
std::unique_ptr<fs::File> SimulatedProcess::Open(const PathString& path, fs::Access /*access*/, fs::Hold hold,
                                                 fs::Result& result) {
  return OpenNode(path, false, true, hold, result);
}

std::unique_ptr<fs::File> SimulatedProcess::Create(const PathString& path, fs::Hold hold, fs::Result& result) {
  return OpenNode(path, true, false, hold, result);
}

// Creates only when the open reports NotFound. If another process creates the name in between, the
// create fails with Exists.
std::unique_ptr<fs::File> SimulatedProcess::OpenOrCreate(const PathString& path, fs::Hold hold, fs::Result& result) {
  std::unique_ptr<fs::File> file = OpenNode(path, false, true, hold, result);
  if (file || result.Cause != fs::Fault::NotFound) return file;
  return OpenNode(path, true, false, hold, result);
}

// Process 2 with count 13 gives "p2t13" padded to "p2t130", naming stem.p2t130.tmp. `resize` also
// cuts longer suffixes: process 12 with count 345 gives "p12t34". Each attempt uses a new count
// and retries on Exists, up to 100 attempts.
std::unique_ptr<fs::File> SimulatedProcess::CreateTemporary(const PathString& stem, fs::Hold hold, PathString& name,
                                                            fs::Result& result) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Six characters as the system's would be, told apart by the process and a count.
    // Appended rather than added: GCC 12 warns of an overlap in the latter (-Wrestrict).
    std::string suffix = "p";
    suffix.append(std::to_string(number_)).append("t").append(std::to_string(temporaries_++));
    suffix.resize(6, '0');
    name = stem;
    name.append(".").append(suffix).append(".tmp");
    std::unique_ptr<fs::File> file = Create(name, hold, result);
    if (file || result.Cause != fs::Fault::Exists) return file;
  }
  return nullptr;
}

// Works only within one folder (EXDEV otherwise) and never replaces a folder. The read-only check
// applies to the source folder, which is the target's folder too.
fs::Result SimulatedProcess::RenameEntry(const PathString& from, const PathString& to, bool replace) {
  return disk_.Mutate(
      number_, Operation(replace ? SimulatedAction::Rename : SimulatedAction::RenameNew, NameOf(to), NameOf(from)),
      [&] {
        const std::optional<std::uint64_t> folder = disk_.FolderNode(FolderOf(from));
        const std::optional<std::uint64_t> node = disk_.Find(from);
        if (!folder || !node) return Fail(fs::Fault::NotFound, ENOENT);
        if (FolderOf(to) != FolderOf(from)) return Fail(fs::Fault::Other, EXDEV);
        if (disk_.image_.Folders.at(*folder).ReadOnly) return Fail(fs::Fault::Denied, EACCES);
        if (const std::optional<std::uint64_t> taken = disk_.Find(to)) {
          if (!replace) return Fail(fs::Fault::Exists, EEXIST);
          if (disk_.image_.Nodes.at(*taken).Type == fs::Kind::Folder) return Fail(fs::Fault::NotRegular, EISDIR);
        }
        DiskImage::Folder& entries = disk_.image_.Folders.at(*folder);
        entries.Current[NameOf(to)] = *node;
        entries.Current.erase(NameOf(from));
        // Both name changes go in one `NameChange`, so a power cut keeps both or neither.
        entries.Pending.push_back(DiskImage::NameChange{{{NameOf(to), *node}, {NameOf(from), std::nullopt}}});
        return fs::Result::Done();
      });
}

fs::Result SimulatedProcess::Rename(const PathString& from, const PathString& to) {
  return RenameEntry(from, to, true);
}

fs::Result SimulatedProcess::RenameNew(const PathString& from, const PathString& to) {
  return RenameEntry(from, to, false);
}

// Folders cannot be removed. The node stays in `Nodes`, so files still open on it keep reading it.
// The removal stays pending until the folder is flushed.
fs::Result SimulatedProcess::Remove(const PathString& path) {
  return disk_.Mutate(number_, Operation(SimulatedAction::Remove, NameOf(path)), [&] {
    const std::optional<std::uint64_t> folder = disk_.FolderNode(FolderOf(path));
    const std::optional<std::uint64_t> node = disk_.Find(path);
    if (!folder || !node) return Fail(fs::Fault::NotFound, ENOENT);
    if (disk_.image_.Nodes.at(*node).Type == fs::Kind::Folder) return Fail(fs::Fault::NotRegular, EISDIR);
    if (disk_.image_.Folders.at(*folder).ReadOnly) return Fail(fs::Fault::Denied, EACCES);
    disk_.MakeEntry(*folder, NameOf(path), std::nullopt, false);
    return fs::Result::Done();
  });
}

// The held file is ignored; this is a plain remove.
fs::Result SimulatedProcess::RemoveHeld(const PathString& path, fs::File& /*file*/) { return Remove(path); }

// Only regular files can be linked. The new name shares the node unless `linksOfTheirOwn_` gives
// it a copy. The read-only check is on the new name's folder.
fs::Result SimulatedProcess::HardLink(const PathString& existing, const PathString& name) {
  return disk_.Mutate(number_, Operation(SimulatedAction::Link, NameOf(name), NameOf(existing)), [&] {
    const std::optional<std::uint64_t> folder = disk_.FolderNode(FolderOf(name));
    const std::optional<std::uint64_t> node = disk_.Find(existing);
    if (!folder || !node) return Fail(fs::Fault::NotFound, ENOENT);
    if (disk_.image_.Nodes.at(*node).Type != fs::Kind::Regular) return Fail(fs::Fault::Denied, EPERM);
    if (disk_.Find(name)) return Fail(fs::Fault::Exists, EEXIST);
    if (disk_.image_.Folders.at(*folder).ReadOnly) return Fail(fs::Fault::Denied, EACCES);
    std::uint64_t linked = *node;
    if (disk_.linksOfTheirOwn_) {
      linked = disk_.image_.NextNode++;
      disk_.image_.Nodes[linked] = disk_.image_.Nodes.at(*node);
    }
    disk_.MakeEntry(*folder, NameOf(name), linked, false);
    return fs::Result::Done();
  });
}

// Makes every current name in the folder durable and drops the pending changes. There is no
// read-only check.
fs::Result SimulatedProcess::FlushFolder(const PathString& folder) {
  return disk_.Mutate(number_, Operation(SimulatedAction::FlushFolder, folder), [&] {
    const std::optional<std::uint64_t> node = disk_.FolderNode(folder);
    if (!node) return Fail(fs::Fault::NotFound, ENOENT);
    DiskImage::Folder& entries = disk_.image_.Folders.at(*node);
    entries.Durable = entries.Current;
    entries.Pending.clear();
    return fs::Result::Done();
  });
}

// Runs as two operations: making the folder, then flushing its parent. A power cut between them
// can lose the new name. `forUserAlone` gives mode 0700 instead of 0755.
fs::Result SimulatedProcess::MakeFolder(const PathString& path, bool forUserAlone) {
  const fs::Result made = disk_.Mutate(number_, Operation(SimulatedAction::MakeFolder, path), [&] {
    const std::optional<std::uint64_t> parent = disk_.FolderNode(FolderOf(path));
    if (!parent) return Fail(fs::Fault::NotFound, ENOENT);
    if (disk_.Find(path)) return Fail(fs::Fault::Exists, EEXIST);
    if (disk_.image_.Folders.at(*parent).ReadOnly) return Fail(fs::Fault::Denied, EACCES);
    const std::uint64_t id = disk_.image_.NextNode++;
    DiskImage::Node node;
    node.Type = fs::Kind::Folder;
    node.Mode = forUserAlone ? 0700 : 0755;
    node.Owner = SimulatedDisk::kUser;
    disk_.image_.Nodes[id] = node;
    disk_.image_.Folders[id] = DiskImage::Folder{};
    disk_.MakeEntry(*parent, NameOf(path), id, false);
    return fs::Result::Done();
  });
  if (!made.Ok()) return made;
  return FlushFolder(FolderOf(path));
}

// Does not follow links. Gives an empty status for a missing path or a dead process.
fs::FileStatus SimulatedProcess::Status(const PathString& path) {
  const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
  const std::optional<std::uint64_t> node = disk_.Find(path);
  if (!node || disk_.dead_[static_cast<std::size_t>(number_)]) return fs::FileStatus{};
  return disk_.StatusOf(*node);
}

// Returns names starting with `prefix`, in sorted order.
std::vector<PathString> SimulatedProcess::List(const PathString& folder, const PathString& prefix) {
  const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
  std::vector<PathString> names;
  const std::optional<std::uint64_t> node = disk_.FolderNode(folder);
  if (!node || disk_.dead_[static_cast<std::size_t>(number_)]) return names;
  for (const auto& entry : disk_.image_.Folders.at(*node).Current) {
    if (entry.first.starts_with(prefix)) names.push_back(entry.first);
  }
  return names;
}

// Follows links up to 40 hops, joining relative targets to the link's folder. It stops at the
// first non-link or missing path with that path and false. A link owned by neither the user nor
// root gives the original path and true. Running out of hops gives the original path and false.
fs::Resolved SimulatedProcess::ResolveUsersLinks(const PathString& path) {
  const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    const std::optional<std::uint64_t> node = disk_.Find(at);
    if (!node || disk_.image_.Nodes.at(*node).Type != fs::Kind::Link) return fs::Resolved{at, false};
    const DiskImage::Node& link = disk_.image_.Nodes.at(*node);
    if (link.Owner != SimulatedDisk::kUser && link.Owner != 0) return fs::Resolved{path, true};
    at = link.LinkTarget.starts_with('/') ? link.LinkTarget : JoinPath(FolderOf(at), link.LinkTarget);
  }
  return fs::Resolved{path, false};
}

// The clock counts successful operations, not time.
std::int64_t SimulatedProcess::Now() noexcept {
  const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
  return disk_.image_.Clock;
}

// False for missing folders as well as read-only ones.
bool SimulatedProcess::MayWriteFolder(const PathString& folder) {
  const std::lock_guard<std::recursive_mutex> lock(disk_.mutex_);
  const std::optional<std::uint64_t> node = disk_.FolderNode(folder);
  return node && !disk_.image_.Folders.at(*node).ReadOnly;
}

}  // namespace noruteka::test

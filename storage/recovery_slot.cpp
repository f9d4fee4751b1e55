// The recovery slots: their names, which slots the names beside the data file belong to, and the claim on one.
#include "storage/recovery_slot.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/path_parts.h"

namespace noruteka {
namespace {

// ".<data file's name>.recovery": what every slot's names begin with.
PathString SlotPrefix(const PathString& dataFile) {
  // Appended rather than added: GCC 12 warns of an overlap in the latter (-Wrestrict).
  PathString prefix = PathFromAscii(".");
  prefix.append(NameOf(dataFile));
  prefix.append(PathFromAscii(".recovery"));
  return prefix;
}

PathString WithSuffix(const PathString& path, std::string_view suffix) {
  PathString named = path;
  named.append(PathFromAscii(suffix));
  return named;
}

bool AllDigits(const PathString& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](auto c) { return c >= '0' && c <= '9'; });
}

// The slot that a name after the prefix belongs to: "" (the log), ".lock", ".base" or
// ".XXXXXX.tmp", after nothing (slot 1) or after "-<slot>"; 0 for anything else.
int SlotOf(PathString rest) {
  int slot = 1;
  if (!rest.empty() && rest[0] == '-') {
    const std::size_t dot = rest.find('.');
    const PathString digits = rest.substr(1, dot == PathString::npos ? PathString::npos : dot - 1);
    if (!AllDigits(digits) || digits.size() > 3) return 0;
    slot = std::stoi(std::string(digits.begin(), digits.end()));
    if (slot < 2) return 0;
    rest = dot == PathString::npos ? PathString() : rest.substr(dot);
  }
  const bool temporary = fs::IsTemporaryNameOf(rest, PathString());  // the log's, after its name
  if (rest.empty() || rest == PathFromAscii(".lock") || rest == PathFromAscii(".base") || temporary) return slot;
  return 0;
}

// Removes the log's temporary files that a run killed part-way through a replacement left: the
// slot's holder alone replaces its log, so none of them is in use.
void RemoveAbandonedLogTemporaries(fs::FileSystem& files, const RecoverySlotNames& names) {
  const PathString folder = FolderOf(names.Log);
  const PathString log = NameOf(names.Log);
  for (const PathString& name : files.List(folder, log + PathFromAscii("."))) {
    if (fs::IsTemporaryNameOf(name, log)) {
      RemoveSlotFile(files, JoinPath(folder, name));
    }
  }
}

}  // namespace

void RemoveSlotFile(fs::FileSystem& files, const PathString& path) noexcept {
  if (files.Status(path).Type == fs::Kind::Regular) files.Remove(path);
}

RecoverySlotNames SlotNames(const PathString& dataFile, int slot) {
  RecoverySlotNames names;
  names.Slot = slot;
  PathString log = SlotPrefix(dataFile);
  if (slot > 1) {
    std::string number = "-";
    number.append(std::to_string(slot));
    log.append(PathFromAscii(number));
  }
  names.Log = JoinPath(FolderOf(dataFile), log);
  names.Lock = WithSuffix(names.Log, ".lock");
  names.Base = WithSuffix(names.Log, ".base");
  return names;
}

std::vector<int> SlotsInUse(fs::FileSystem& files, const PathString& dataFile) {
  const PathString prefix = SlotPrefix(dataFile);
  std::vector<int> slots;
  for (const PathString& name : files.List(FolderOf(dataFile), prefix)) {
    const int slot = SlotOf(name.substr(prefix.size()));
    if (slot >= 1 && slot <= kMostRecoverySlots) slots.push_back(slot);
  }
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  return slots;
}

RecoveryClaim::RecoveryClaim(fs::FileSystem& files, RecoverySlotNames names, std::unique_ptr<fs::File> lock)
    : files_(files), names_(std::move(names)), lock_(std::move(lock)) {}

RecoveryClaim::~RecoveryClaim() { Release(); }

std::unique_ptr<RecoveryClaim> RecoveryClaim::Take(fs::FileSystem& files, const PathString& dataFile, int slot) {
  RecoverySlotNames names = SlotNames(dataFile, slot);
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::Result result;
    std::unique_ptr<fs::File> lock = files.OpenOrCreate(names.Lock, fs::Hold::Alone, result);
    if (!lock) return nullptr;
    // Another run that let the slot go removed the name after this open and before this lock:
    // the lock is on a file no one finds any more.
    if (lock->Status().Id != files.Status(names.Lock).Id) continue;
    std::unique_ptr<RecoveryClaim> claim(new RecoveryClaim(files, std::move(names), std::move(lock)));
    RemoveAbandonedLogTemporaries(files, claim->names_);
    return claim;
  }
  return nullptr;
}

void RecoveryClaim::Release() noexcept {
  if (!lock_) return;
  // A lock file whose name went while this run held it (a clean-up tool) may have been made anew
  // by another run: that one's name stays.
  if (files_.Status(names_.Lock).Id == lock_->Status().Id) files_.RemoveHeld(names_.Lock, *lock_);
  lock_->Close();
  lock_.reset();
}

}  // namespace noruteka

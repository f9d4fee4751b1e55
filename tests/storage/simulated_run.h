// A run of the program's storage on a simulated disk: one process, its memo, its data file object; and what its log
// holds.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "storage/memo_data_file.h"
#include "storage/memo_file.h"
#include "storage/recovery_format.h"
#include "testkit/storage/reference_rebuild.h"
#include "testkit/storage/simulated_file_system.h"
#include "testkit/storage/string_memo.h"

namespace noruteka::test {

inline const std::string kFolder = "/memo";
inline const std::string kDataFile = "/memo/test.txt";
inline const std::string kLog = "/memo/.test.txt.recovery";

// The promise kept at the speed of a test: no gathering, retries at once, and copies up to 64 bytes.
inline RecoverySettings FastSettings(std::uint64_t copyLimit = 64) {
  RecoverySettings settings;
  settings.Gather = std::chrono::milliseconds(0);
  settings.CopyLimitBytes = copyLimit;
  settings.LeastEditBytes = 256;
  settings.RetryAfter = std::chrono::milliseconds(1);
  return settings;
}

// One run of the program on a disk: its process, its memo and its data file. Dropped without
// Close, it ends as a killed run would (nothing more reaches the disk) once Kill was called.
class SimulatedRun {
public:
  SimulatedRun(SimulatedDisk& disk, MemoUnits units, RecoverySettings settings = FastSettings())
      : process_(disk), memo_(u"Memo1\r\n", 0, units), file_(process_, settings) {}

  // The load at start; false when the data file could not be read (what was there stays).
  bool Load() {
    try {
      file_.Load(memo_, format_, kDataFile);
      return true;
    } catch (const Exception&) {
      return false;
    }
  }
  // The save of a close; false when it failed.
  bool Save() {
    try {
      file_.Save(memo_, format_, kDataFile);
      return true;
    } catch (const Exception&) {
      return false;
    }
  }
  void Close() { file_.Close(); }
  // A close as the window makes it: the save, then the end of the recording.
  bool SaveAndClose() {
    const bool saved = Save();
    Close();
    return saved;
  }
  // The process dies: nothing of it reaches the disk from now on.
  void Kill() { process_.Kill(); }

  StringMemo& Memo() { return memo_; }
  const MemoFormat& Format() const { return format_; }
  SimulatedProcess& Process() { return process_; }

private:
  SimulatedProcess process_;
  StringMemo memo_;
  MemoFormat format_;
  MemoDataFile file_;
};

// The node a path names in an image, among the names as they are now or among those on the disk
// (durable); no link followed; none when it is not there.
inline std::optional<std::uint64_t> NodeAt(const DiskImage& image, const std::string& path, bool durable = false) {
  std::uint64_t at = image.Root;
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const auto folder = image.Folders.find(at);
    if (folder == image.Folders.end()) return std::nullopt;
    const auto& names = durable ? folder->second.Durable : folder->second.Current;
    const auto entry = names.find(part);
    if (entry == names.end()) return std::nullopt;
    at = entry->second;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return at;
}

// The text of a file with a byte-order mark (or of UTF-8), read as a next run reads its data file;
// none when it does not decode.
inline std::optional<std::u16string> TextOfFile(SimulatedDisk& disk, const std::string& path) {
  try {
    SimulatedProcess reader(disk);
    StringMemo memo(u"", 0, MemoUnits::Utf16);
    MemoFormat format;
    MemoDiskRecord record;
    record.CodePage = AnsiCodePage::Named("UTF-8");
    ReadMemoFile(reader, memo, format, record, path);
    return memo.Text();
  } catch (const Exception&) {
    return std::nullopt;
  }
}

// The text a log on the disk rebuilds to, from a copy and its edits (a log built on the data
// file is rebuilt on dataFileText); none when there is no usable log.
inline std::optional<std::string> LoggedText(const SimulatedDisk& disk, const std::string& log = kLog,
                                             std::optional<std::string> dataFileText = std::nullopt) {
  const std::optional<std::string> bytes = disk.Bytes(log);
  if (!bytes) return std::nullopt;
  const std::optional<test::RecoveredText> read =
      test::ReadRecovery(*bytes, [&](const RecoveryHeader&) { return dataFileText; });
  if (!read) return std::nullopt;
  return read->Text;
}

// Waits, for at most five seconds, until condition holds of the disk; false when it never did.
inline bool WaitFor(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A memo's text as the bytes of its units: UTF-8 as a memo of UTF-8 holds it, or UTF-16.
inline std::string UnitBytes(const std::u16string& text, MemoUnits units) {
  if (units == MemoUnits::Utf8) return StringMemo(text, 0, MemoUnits::Utf8).Utf8();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

}  // namespace noruteka::test

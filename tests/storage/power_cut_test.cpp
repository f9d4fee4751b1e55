// A power cut after every operation of scripted runs: the next start, on every state the cut may leave, shows a text
// no older than what was on the disk, makes no backup without cause, and its clean close leaves only the data file.
//
// Each scenario runs once on a simulated disk that keeps its image after every operation. For each
// image, every disk a power cut at that moment may leave (testkit/storage/simulated_file_system.h)
// is started on by a next run, which loads, saves and closes. What the cut may not lose is read
// off the image by rules of its own, not by the program's reader: the last record of the log that
// was flushed under a flushed name (an edit or a copy this test knows it made), and the last save
// whose data file was on the disk.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "simulated_run.h"
#include "storage/held_file_wait.h"
#include "storage/memo_file.h"
#include "storage/recovery_format.h"
#include "storage_test_support.h"
#include "testkit/storage/memo_whole.h"

namespace noruteka {
namespace {

using test::DiskImage;
using test::kDataFile;
using test::SimulatedDisk;
using test::SimulatedRun;
using test::StringMemo;
using test::UnitBytes;

// What a scripted run did: the memo's texts one after another, how each came from the one before,
// and the bytes of each save.
struct History {
  struct Version {
    std::u16string Text;
    std::string EditBody;  // the log's record body of the edit that made it
  };
  std::vector<Version> Versions;
  std::vector<std::pair<std::size_t, std::string>> Saves;  // version, the data file's bytes
};

// One scripted run, recording what it does.
class Script {
public:
  Script(SimulatedDisk& disk, MemoUnits units, RecoverySettings settings)
      : disk_(disk), run_(disk, units, settings), units_(units) {}

  void Load() {
    run_.Load();
    history_.Versions.push_back({run_.Memo().Text(), {}});
  }
  // An edit, as the memo's watcher hears it.
  void Edit(std::size_t position, std::size_t removed, const std::u16string& inserted) {
    std::string record;
    const std::string bytes = UnitBytes(inserted, units_);
    AppendRecoveryEdit(record, position, removed, bytes);
    run_.Memo().Edit(position, removed, inserted);
    history_.Versions.push_back({run_.Memo().Text(), record.substr(8)});
  }
  // Types text at the end, one key at a time.
  void Type(const std::u16string& text) {
    for (const char16_t key : text) Edit(Size(), 0, std::u16string(1, key));
  }
  std::size_t Size() { return units_ == MemoUnits::Utf8 ? run_.Memo().Utf8().size() : run_.Memo().Text().size(); }
  // Waits for the writer a moment (a test's "a second later").
  void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }
  bool Save() {
    const bool saved = run_.Save();
    if (saved) history_.Saves.emplace_back(history_.Versions.size() - 1, *disk_.Bytes(kDataFile));
    return saved;
  }
  void Close() { run_.Close(); }
  void Kill() { run_.Kill(); }
  StringMemo& Memo() { return run_.Memo(); }
  const History& Done() const { return history_; }

private:
  SimulatedDisk& disk_;
  SimulatedRun run_;
  MemoUnits units_;
  History history_;
};

// ---- What the cut may not lose, read off an image ------------------------------------------------

std::optional<std::string> DurableBytes(const DiskImage& image, const std::string& path) {
  const std::optional<std::uint64_t> node = test::NodeAt(image, path, true);
  if (!node || image.Nodes.at(*node).Type != fs::Kind::Regular) return std::nullopt;
  return *image.Nodes.at(*node).Durable;
}

std::uint64_t Little(std::string_view bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

// The record bodies of a log, as far as they are whole and checked.
std::vector<std::string> RecordBodies(std::string_view log) {
  std::vector<std::string> bodies;
  constexpr std::size_t kNameLengthAt = 8 + 4 + 5 + 8 + 8 + 8;
  if (log.size() < kNameLengthAt + 2) return bodies;
  std::size_t at = kNameLengthAt + 2 + Little(log, kNameLengthAt, 2) + 4;
  while (at + 8 <= log.size()) {
    const std::size_t length = Little(log, at, 4);
    if (length == 0 || at + 8 + length > log.size()) break;
    const std::string_view body = log.substr(at + 8, length);
    if (Little(log, at + 4, 4) != Crc32(body)) break;
    bodies.emplace_back(body);
    at += 8 + length;
  }
  return bodies;
}

// The names in a folder that are on the disk.
std::vector<std::string> DurableNames(const DiskImage& image, const std::string& folder) {
  std::vector<std::string> names;
  const std::optional<std::uint64_t> node = test::NodeAt(image, folder, true);
  if (!node || image.Folders.count(*node) == 0) return names;
  for (const auto& entry : image.Folders.at(*node).Durable) names.push_back(entry.first);
  return names;
}

// Whether a name is a slot's log: ".test.txt.recovery" or ".test.txt.recovery-<n>".
bool IsLog(const std::string& name) {
  const std::string prefix = ".test.txt.recovery";
  if (name == prefix) return true;
  return name.starts_with(prefix + "-") && name.find('.', prefix.size()) == std::string::npos;
}

// The oldest version of a copy's texts that the next start may keep after a cut at this image:
// the last one whose record was flushed in a log under a flushed name, or whose save reached the
// disk, whichever is later.
std::size_t Floor(const DiskImage& image, const History& history, MemoUnits units) {
  std::size_t floor = 0;
  for (const std::string& name : DurableNames(image, test::kFolder)) {
    if (!IsLog(name)) continue;
    std::size_t version = 0;
    for (const std::string& body : RecordBodies(*DurableBytes(image, test::kFolder + "/" + name))) {
      for (std::size_t v = version + (body[0] == 1 ? 0 : 1); v < history.Versions.size(); ++v) {
        const bool copy = body[0] == 1 && body.substr(1) == UnitBytes(history.Versions[v].Text, units);
        if (copy || body == history.Versions[v].EditBody) {
          version = v;
          break;
        }
      }
    }
    floor = std::max(floor, version);
  }
  if (const std::optional<std::string> data = DurableBytes(image, kDataFile)) {
    for (const auto& [version, bytes] : history.Saves) {
      if (bytes == *data) floor = std::max(floor, version);
    }
  }
  return floor;
}

// Whether some log a cut leaves is damaged (a torn record), which makes its backup due.
bool SomeLogDamaged(const DiskImage& state) {
  for (const std::string& name : DurableNames(state, test::kFolder)) {
    if (!IsLog(name)) continue;
    const std::optional<RecoveryLog> parsed = ParseRecoveryLog(*DurableBytes(state, test::kFolder + "/" + name));
    if (!parsed || parsed->Damaged) return true;
  }
  return false;
}

// What the runs before a cut did, and what else wrote to the disk.
struct Expected {
  std::vector<History> Copies;
  MemoUnits Units = MemoUnits::Utf8;
  // Bytes another program put on the disk (a changed data file, a damaged log): their backups are due.
  std::set<std::string> Foreign;
  // The runs' own backups, by name, as they were when the runs ended: a backup a cut leaves
  // under its name must be whole.
  std::map<std::string, std::string> Backups;
};

// Whether every character of part stands, in order, in whole: whole only added to part.
bool StandsInOrder(const std::u16string& part, const std::u16string& whole) {
  std::size_t at = 0;
  for (const char16_t c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

// The next start on one state a cut left: what it shows, saves and leaves. Empty when all is well.
std::string CheckNextStart(const DiskImage& state, const std::vector<std::size_t>& floors, const Expected& expected,
                           const RecoverySettings& settings) {
  SimulatedDisk after(state);
  std::set<std::string> before;
  for (const std::string& name : after.Names(test::kFolder)) before.insert(name);
  const bool damaged = SomeLogDamaged(state);
  const std::optional<std::u16string> dataFileText = test::TextOfFile(after, kDataFile);
  SimulatedRun next(after, expected.Units, settings);
  next.Load();
  const std::u16string shown = next.Memo().Text();
  const bool saved = next.SaveAndClose();
  std::string why;
  if (!saved) why += " could not save;";
  // Every text that the disk held must be somewhere: in the memo (which the save wrote to the data
  // file) or kept beside it.
  std::vector<std::u16string> texts;
  for (const std::string& name : after.Names(test::kFolder)) {
    const std::string path = test::kFolder + "/" + name;
    const std::string bytes = *after.Bytes(path);
    const bool backup = name.ends_with(".bak");
    if (name != "test.txt" && !backup) {
      why += " left " + name + ";";
      continue;
    }
    if (const std::optional<std::u16string> text = test::TextOfFile(after, path)) texts.push_back(*text);
    if (name != "test.txt" && before.count(name) != 0) {
      const auto made = expected.Backups.find(name);
      if (made == expected.Backups.end() || made->second != bytes) why += " a backup cut short: " + name + ";";
      continue;
    }
    if (name == "test.txt" || expected.Foreign.count(bytes) != 0) continue;
    const bool logBackup = name.starts_with(".test.txt.recovery");
    if (logBackup && damaged) continue;
    if (expected.Copies.size() > 1 && !logBackup) continue;  // a second copy's text, kept
    // The text shown dropped some of the data file's (emptied before the cut): the data file's
    // text is kept before the save, since that run could have undone it and this one cannot.
    const std::optional<std::u16string> text = test::TextOfFile(after, path);
    if (!logBackup && text && text == dataFileText && !StandsInOrder(*text, shown)) continue;
    why += " made a backup without cause: " + name + ";";
  }
  for (std::size_t copy = 0; copy < expected.Copies.size(); ++copy) {
    const History& history = expected.Copies[copy];
    // A copy that had put nothing of its own on the disk has nothing to lose: the text it read may
    // have been saved over by the other one, which read the same.
    if (expected.Copies.size() > 1 && floors[copy] == 0) continue;
    auto somewhere = [&](const std::u16string& text) {
      return text == shown || std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    // While nothing of a run is on the disk, the data file's text as the cut left it will do (a run
    // may begin with the text of an earlier one that died before it was on the disk, or another
    // program may have replaced the file).
    bool kept = floors[copy] == 0 && dataFileText == shown;
    for (std::size_t v = floors[copy]; v < history.Versions.size() && !kept; ++v) {
      const std::u16string& text = history.Versions[v].Text;
      kept = text == shown || (expected.Copies.size() > 1 && somewhere(text));
      // The other copy read this text from the data file and went on from it: it lives on there.
      for (std::size_t other = 0; other < expected.Copies.size() && !kept; ++other) {
        if (other == copy || expected.Copies[other].Versions.front().Text != text) continue;
        for (const History::Version& later : expected.Copies[other].Versions) kept = kept || somewhere(later.Text);
      }
    }
    if (!kept) {
      why += " lost copy " + std::to_string(copy + 1) + "'s text (the oldest it may show is version " +
             std::to_string(floors[copy]) + "; it shows " + test::Hex(shown) + ");";
    }
  }
  if (!why.empty()) {
    why += " the folder then held:";
    for (const std::string& name : after.Names(test::kFolder)) why += " " + name;
  }
  return why;
}

// Starts the next run on every state a cut after each of the images may leave; returns how many.
std::size_t CheckEveryCut(const std::vector<std::pair<test::SimulatedOperation, DiskImage>>& images,
                          const Expected& expected, const RecoverySettings& settings, std::set<std::string>& failures) {
  std::size_t states = 0;
  for (const auto& [operation, image] : images) {
    std::vector<std::size_t> floors;
    for (const History& history : expected.Copies) floors.push_back(Floor(image, history, expected.Units));
    for (const DiskImage& state : test::PowerCutStates(image)) {
      ++states;
      const std::string why = CheckNextStart(state, floors, expected, settings);
      if (!why.empty() && failures.size() < 10) {
        failures.insert("after operation " + std::to_string(operation.Index) + " of process " +
                        std::to_string(operation.Process) + " (" + operation.What() + "), a state:" + why);
      }
    }
  }
  return states;
}

// The backups on the disk now, by name.
std::map<std::string, std::string> BackupsOn(const SimulatedDisk& disk) {
  std::map<std::string, std::string> backups;
  for (const std::string& name : disk.Names(test::kFolder)) {
    if (name.ends_with(".bak")) backups[name] = *disk.Bytes(test::kFolder + "/" + name);
  }
  return backups;
}

const std::string kSmall =
    "\xEF\xBB\xBF"
    "notes\r\n";
const std::string kLarge = "\xEF\xBB\xBF" + std::string(150, 'x') + "\r\n";

// ---- One copy --------------------------------------------------------------------------------------

struct Scenario {
  const char* Name;
  MemoUnits Units;
  // What is on the disk before the run: returns the bytes that stand for another program's work.
  std::function<std::set<std::string>(SimulatedDisk&)> Setup;
  std::function<void(Script&, SimulatedDisk&)> Steps;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.Name; }

class PowerCut : public ::testing::TestWithParam<Scenario> {};

TEST_P(PowerCut, TheNextStartOnEveryStateKeepsWhatWasOnTheDisk) {
  const Scenario& scenario = GetParam();
  SimulatedDisk disk;
  disk.AddFolder(test::kFolder);
  Expected expected;
  expected.Units = scenario.Units;
  expected.Foreign = scenario.Setup(disk);
  disk.KeepImages(true);
  const RecoverySettings settings = test::FastSettings();
  {
    Script script(disk, scenario.Units, settings);
    script.Load();
    scenario.Steps(script, disk);
    expected.Copies.push_back(script.Done());
  }
  expected.Backups = BackupsOn(disk);
  std::set<std::string> failures;
  const auto images = disk.Images();
  const std::size_t states = CheckEveryCut(images, expected, settings, failures);
  std::printf("[ %-10s ] %s: %zu operations, %zu power-cut states started on\n", "power cut", scenario.Name,
              images.size(), states);
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

// A failure of the disk while the data file's temporary file is written: the save fails.
void FailTheSave(SimulatedDisk& disk, bool fail) {
  if (!fail) return disk.InjectFaults(nullptr);
  disk.InjectFaults([](const test::SimulatedOperation& operation) -> std::optional<fs::Fault> {
    const bool dataFileTemporary = operation.Name.starts_with("test.txt.") && operation.Name.ends_with(".tmp");
    if (operation.Action == test::SimulatedAction::Append && dataFileTemporary) return fs::Fault::NoSpace;
    return std::nullopt;
  });
}

std::function<std::set<std::string>(SimulatedDisk&)> DataFile(std::string bytes) {
  return [bytes](SimulatedDisk& disk) {
    if (!bytes.empty()) disk.AddFile(kDataFile, bytes);
    return std::set<std::string>();
  };
}

// A run before this one typed and was killed the moment its log took its name: neither the log's
// name nor, with the folder not yet flushed, anything else of it is on the disk for sure.
std::function<std::set<std::string>(SimulatedDisk&)> KilledRunBefore(std::string bytes, MemoUnits units) {
  return [bytes, units](SimulatedDisk& disk) {
    disk.AddFile(kDataFile, bytes);
    SimulatedRun before(disk, units, test::FastSettings());
    std::atomic<bool> named{false};
    disk.Observe([&](const test::SimulatedOperation& operation) {
      if (operation.Action == test::SimulatedAction::Rename && operation.Name == ".test.txt.recovery") {
        before.Kill();
        named = true;
      }
    });
    before.Load();
    before.Memo().Edit(0, 0, u"earlier ");
    test::WaitFor([&] { return named.load(); });
    disk.Observe(nullptr);
    return std::set<std::string>();
  };
}

// Keys, a second's wait, more keys, and the close at once: the last keys reach the log while the
// close saves.
void TypeWaitTypeClose(Script& s, SimulatedDisk&) {
  s.Type(u"ab");
  s.Pause();
  s.Type(u"cd");
  s.Save();
  s.Close();
}

const Scenario kScenarios[] = {
    {"type_wait_type_close", MemoUnits::Utf8, DataFile(kSmall), TypeWaitTypeClose},
    {"type_wait_type_close_utf16", MemoUnits::Utf16, DataFile(kSmall), TypeWaitTypeClose},
    // Enough edits that the log starts afresh from a copy, twice.
    {"log_restarts", MemoUnits::Utf8, DataFile(kSmall),
     [](Script& s, SimulatedDisk&) {
       for (char16_t round = u'a'; round < u'd'; ++round) {
         s.Edit(0, 0, std::u16string(60, round));
         s.Pause();
         s.Edit(0, 50, u"");
       }
       s.Save();
       s.Close();
     }},
    // The memo emptied and the text brought back, as "削除" and Undo do.
    {"clear_and_undo", MemoUnits::Utf8, DataFile(kSmall),
     [](Script& s, SimulatedDisk&) {
       s.Type(u"x");
       const std::u16string text = s.Memo().Text();
       s.Edit(0, s.Size(), u"");
       s.Pause();
       s.Edit(0, 0, text);
       s.Save();
       s.Close();
     }},
    // A memo over the copy limit: its log builds on the data file's bytes.
    {"large_memo", MemoUnits::Utf8, DataFile(kLarge),
     [](Script& s, SimulatedDisk&) {
       s.Edit(0, 0, u"a");
       s.Pause();
       s.Edit(1, 0, u"b");
       s.Edit(2, 0, u"c");
       s.Save();
       s.Close();
     }},
    {"large_memo_utf16", MemoUnits::Utf16, DataFile(kLarge),
     [](Script& s, SimulatedDisk&) {
       s.Edit(0, 0, u"a");
       s.Pause();
       s.Edit(s.Size(), 0, u"z");
       s.Save();
       s.Close();
     }},
    // A large memo where no hard link can be made (FAT): its base is a copy of the data file's bytes.
    {"large_memo_without_links", MemoUnits::Utf8,
     [](SimulatedDisk& disk) {
       disk.AddFile(kDataFile, kLarge);
       disk.InjectFaults([](const test::SimulatedOperation& operation) -> std::optional<fs::Fault> {
         if (operation.Action == test::SimulatedAction::Link) return fs::Fault::Denied;
         return std::nullopt;
       });
       return std::set<std::string>();
     },
     [](Script& s, SimulatedDisk&) {
       s.Edit(0, 0, u"a");
       s.Pause();
       s.Edit(1, 0, u"b");
       s.Save();
       s.Close();
     }},
    // A large memo emptied and brought back until its log outgrows it: the writer starts it afresh
    // as a copy, and its base goes.
    {"large_log_starts_afresh", MemoUnits::Utf8, DataFile(kLarge),
     [](Script& s, SimulatedDisk&) {
       const std::u16string text = s.Memo().Text();
       for (int round = 0; round < 3; ++round) {
         s.Edit(0, s.Size(), u"");
         s.Pause();
         s.Edit(0, 0, text);
         s.Pause();
       }
       s.Type(u"z");
       s.Save();
       s.Close();
     }},
    // A save that fails (a full disk): the log keeps everything for the next start.
    {"failed_save", MemoUnits::Utf8, DataFile(kSmall),
     [](Script& s, SimulatedDisk& disk) {
       s.Type(u"ab");
       FailTheSave(disk, true);
       s.Save();
       FailTheSave(disk, false);
       s.Close();
     }},
    // The disk fills while the user types and frees again: the log is written afresh, whole.
    {"disk_fills_and_frees", MemoUnits::Utf8, DataFile(kSmall),
     [](Script& s, SimulatedDisk& disk) {
       s.Type(u"a");
       s.Pause();
       disk.SetFull(true);
       s.Type(u"bc");
       s.Pause();
       disk.SetFull(false);
       s.Pause();
       s.Type(u"d");
       s.Save();
       s.Close();
     }},
    {"large_disk_fills_and_frees", MemoUnits::Utf8, DataFile(kLarge),
     [](Script& s, SimulatedDisk& disk) {
       s.Edit(0, 0, u"a");
       s.Pause();
       disk.SetFull(true);
       s.Edit(1, 0, u"b");
       s.Pause();
       disk.SetFull(false);
       s.Pause();
       s.Save();
       s.Close();
     }},
    // The disk is full from the first edit: no slot can be made until it frees.
    {"full_at_first_edit", MemoUnits::Utf8, DataFile(kSmall),
     [](Script& s, SimulatedDisk& disk) {
       disk.SetFull(true);
       s.Type(u"ab");
       disk.SetFull(false);
       s.Pause();
       s.Type(u"c");
       s.Pause();
       s.Save();
       s.Close();
     }},
    // The lock file vanishes under the running copy (a clean-up tool): its close still takes only
    // what it made.
    {"lock_file_vanishes", MemoUnits::Utf8, DataFile(kSmall),
     [](Script& s, SimulatedDisk& disk) {
       s.Type(u"a");
       s.Pause();
       test::SimulatedProcess tidy(disk);
       tidy.Remove(test::kLog + ".lock");
       s.Type(u"b");
       s.Save();
       s.Close();
     }},
    // A run that is killed: it never closes.
    {"killed", MemoUnits::Utf8, DataFile(kSmall),
     [](Script& s, SimulatedDisk&) {
       s.Type(u"ab");
       s.Pause();
       s.Type(u"c");
       s.Pause();
     }},
    // The first run: no data file yet.
    {"first_run", MemoUnits::Utf8, DataFile(""),
     [](Script& s, SimulatedDisk&) {
       s.Type(u"ab");
       s.Save();
       s.Close();
     }},
    // The session's end saves while the window stays; typing goes on, then the close.
    {"save_type_save", MemoUnits::Utf8, DataFile(kSmall),
     [](Script& s, SimulatedDisk&) {
       s.Type(u"a");
       s.Save();
       s.Type(u"b");
       s.Pause();
       s.Type(u"c");
       s.Save();
       s.Close();
     }},
    {"large_save_type_save", MemoUnits::Utf8, DataFile(kLarge),
     [](Script& s, SimulatedDisk&) {
       s.Edit(0, 0, u"a");
       s.Save();
       s.Edit(1, 0, u"b");
       s.Pause();
       s.Save();
       s.Close();
     }},
    // Another program replaces the data file while the memo is open: its bytes are kept.
    {"changed_by_another_program", MemoUnits::Utf8,
     [](SimulatedDisk& disk) {
       disk.AddFile(kDataFile, kSmall);
       return std::set<std::string>{
           "\xEF\xBB\xBF"
           "another program's\r\n"};
     },
     [](Script& s, SimulatedDisk& disk) {
       s.Type(u"a");
       s.Pause();
       disk.AddFile(kDataFile,
                    "\xEF\xBB\xBF"
                    "another program's\r\n");
       s.Type(u"b");
       s.Save();
       s.Close();
     }},
    // A run that died left a damaged log: it is kept, and the text goes on in a new log.
    {"recovered_from_a_damaged_log", MemoUnits::Utf8,
     [](SimulatedDisk& disk) {
       disk.AddFile(kDataFile, kSmall);
       RecoveryHeader header;
       header.Units = MemoUnits::Utf8;
       header.Encoding = TextEncoding::Utf8;
       header.DiskBytes = BytesFingerprint::Of(kSmall);
       header.CodePage = "UTF-8";
       std::string log;
       AppendRecoveryHeader(log, header);
       AppendRecoveryCopy(log, "earlier notes\r\n");
       log += "torn";
       disk.AddFile(test::kLog, log, 0600);
       return std::set<std::string>{log};
     },
     [](Script& s, SimulatedDisk&) {
       s.Type(u"a");
       s.Pause();
       s.Save();
       s.Close();
     }},
    // A large memo's run was killed: its log goes on in this run, on the base it named.
    {"recovered_large_memo_goes_on", MemoUnits::Utf8, KilledRunBefore(kLarge, MemoUnits::Utf8),
     [](Script& s, SimulatedDisk&) {
       s.Edit(0, 0, u"a");
       s.Pause();
       s.Edit(1, 0, u"b");
       s.Save();
       s.Close();
     }},
    {"recovered_small_memo_goes_on_utf16", MemoUnits::Utf16, KilledRunBefore(kSmall, MemoUnits::Utf16),
     [](Script& s, SimulatedDisk&) {
       s.Edit(0, 0, u"a");
       s.Pause();
       s.Save();
       s.Close();
     }},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, PowerCut, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Two copies ------------------------------------------------------------------------------------

// The first copy types, waits, types; a second copy starts (and types) before each one of the
// first copy's operations in turn, and saves and closes a few operations later. Then the first
// copy is killed, or closes. A cut after every operation of both, and the next start: each copy's
// text that the disk held is in the memo or kept beside it.
struct TwoCopies {
  const char* Name;
  std::string DataFile;
  bool FirstCloses;
};

void PrintTo(const TwoCopies& scenario, std::ostream* out) { *out << scenario.Name; }

class TwoCopiesPowerCut : public ::testing::TestWithParam<TwoCopies> {};

TEST_P(TwoCopiesPowerCut, NeitherCopyLosesWhatItHadOnTheDisk) {
  const TwoCopies& scenario = GetParam();
  // The second copy runs on the first one's thread, inside its operations: a second copy started
  // during the first one's save cannot wait for it here (the simulated disk waits for no holder),
  // and reads nothing, as a copy does whose wait ran out.
  const RecoverySettings settings = test::FastSettings();
  auto firstSteps = [&](Script& first) {
    first.Type(u"ab");
    first.Pause();
    first.Type(u"c");
    first.Pause();
    if (scenario.FirstCloses) {
      first.Save();
      first.Close();
    }
  };
  // How many operations the first copy makes alone: the second one starts before each.
  std::size_t firstOperations = 0;
  {
    SimulatedDisk disk;
    disk.AddFile(kDataFile, scenario.DataFile);
    Script first(disk, MemoUnits::Utf8, settings);
    first.Load();
    firstSteps(first);
    firstOperations = disk.Operations();
  }
  std::size_t states = 0;
  std::set<std::string> failures;
  for (std::size_t start = 0; start <= firstOperations; ++start) {
    SimulatedDisk disk;
    disk.AddFile(kDataFile, scenario.DataFile);
    disk.KeepImages(true);
    // The second copy's steps run on whichever of the first copy's threads made the operation
    // they follow, one at a time.
    std::mutex phase;
    std::optional<Script> second;
    bool secondEnded = false;
    std::atomic<std::size_t> firstSeen{0};
    auto secondStarts = [&] {
      const std::lock_guard<std::mutex> lock(phase);
      second.emplace(disk, MemoUnits::Utf8, settings);
      second->Load();
      second->Type(u"XY");
    };
    auto secondEnds = [&] {
      const std::lock_guard<std::mutex> lock(phase);
      if (!second || secondEnded) return;
      secondEnded = true;
      second->Save();
      second->Close();
    };
    disk.Observe([&](const test::SimulatedOperation& operation) {
      if (operation.Process != 0) return;
      const std::size_t seen = ++firstSeen;
      if (seen == start) secondStarts();
      if (seen == start + 4) secondEnds();
    });
    Expected expected;
    {
      Script first(disk, MemoUnits::Utf8, settings);  // process 0
      if (start == 0) secondStarts();
      first.Load();
      firstSteps(first);
      secondEnds();
      expected.Copies.push_back(first.Done());
      if (!scenario.FirstCloses) first.Kill();
    }
    if (second) expected.Copies.push_back(second->Done());
    expected.Backups = BackupsOn(disk);
    states += CheckEveryCut(disk.Images(), expected, settings, failures);
    disk.Observe(nullptr);
  }
  std::printf("[ %-10s ] %s: the second copy started before each of %zu operations, %zu power-cut states started on\n",
              "two copies", scenario.Name, firstOperations + 1, states);
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

const TwoCopies kTwoCopies[] = {
    {"small_first_killed", kSmall, false},
    {"small_first_closes", kSmall, true},
    {"large_first_killed", kLarge, false},
    {"large_first_closes", kLarge, true},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, TwoCopiesPowerCut, ::testing::ValuesIn(kTwoCopies),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace noruteka

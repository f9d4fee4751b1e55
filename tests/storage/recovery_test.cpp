// The recovery log: its records rebuild the text (streamed over its base or in memory, alike), damage is dropped at
// its first bad byte, the writer survives faults, and a run's unsaved text comes back at the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "simulated_run.h"
#include "storage/memo_data_file.h"
#include "storage/recovery_format.h"
#include "storage/recovery_rebuild.h"
#include "storage/recovery_slot.h"
#include "storage/recovery_writer.h"
#include "storage_test_support.h"
#include "testkit/storage/reference_rebuild.h"

namespace noruteka {
namespace {

using test::Hex;
using test::kDataFile;
using test::kLog;
using test::SimulatedDisk;
using test::SimulatedProcess;
using test::SimulatedRun;
using test::StringMemo;
using test::UnitBytes;
using test::WaitFor;

// ---- The format ----------------------------------------------------------------------------------

RecoveryHeader CopyHeader(MemoUnits units = MemoUnits::Utf8) {
  RecoveryHeader header;
  header.Units = units;
  header.Encoding = TextEncoding::Utf16BE;
  header.WriteBom = false;
  header.DiskBytes = BytesFingerprint{12, 0x1234};
  header.CodePage = "CP932";
  return header;
}

std::optional<test::RecoveredText> Read(std::string_view file) {
  return test::ReadRecovery(file, [](const RecoveryHeader&) { return std::optional<std::string>("base"); });
}

// A log of a copy and a few edits, and the text it stands for.
std::string SampleLog() {
  std::string log;
  AppendRecoveryHeader(log, CopyHeader());
  AppendRecoveryCopy(log, "hello world");
  AppendRecoveryEdit(log, 5, 0, ",");             // hello, world
  AppendRecoveryEdit(log, 7, 5, "there");         // hello, there
  AppendRecoveryEdit(log, 12, 0, "\r\nbye\r\n");  // at the end
  return log;
}
constexpr std::string_view kSampleText = "hello, there\r\nbye\r\n";

TEST(RecoveryFormat, ACopyAndItsEditsRebuildTheTextAndTheHeaderComesBack) {
  const auto read = Read(SampleLog());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Text, kSampleText);
  EXPECT_EQ(read->Records, 4u);
  EXPECT_FALSE(read->Damaged);
  EXPECT_EQ(read->Header.Units, MemoUnits::Utf8);
  EXPECT_EQ(read->Header.Encoding, TextEncoding::Utf16BE);
  EXPECT_FALSE(read->Header.WriteBom);
  EXPECT_EQ(read->Header.DiskBytes, (BytesFingerprint{12, 0x1234}));
  EXPECT_EQ(read->Header.CodePage, "CP932");
}

TEST(RecoveryFormat, ALogOnTheDataFileStartsFromItsText) {
  std::string log;
  RecoveryHeader header = CopyHeader();
  header.BaseIsDataFile = true;
  header.BaseUnits = 4;
  AppendRecoveryHeader(log, header);
  AppendRecoveryEdit(log, 4, 0, "!");
  const auto read = Read(log);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Text, "base!");
  EXPECT_FALSE(test::ReadRecovery(log, [](const RecoveryHeader&) { return std::optional<std::string>(); }))
      << "a data file that changed gives no text to build on";
}

TEST(RecoveryFormat, EditsInUtf16CountUnits) {
  std::string log;
  AppendRecoveryHeader(log, CopyHeader(MemoUnits::Utf16));
  AppendRecoveryCopy(log, std::string("a\0b\0", 4));
  AppendRecoveryEdit(log, 1, 1, std::string("x\0y\0", 4));
  const auto read = Read(log);
  ASSERT_TRUE(read);
  EXPECT_EQ(Hex(read->Text), Hex(std::string("a\0x\0y\0", 6)));
}

// Every cut of the log, and every flipped byte: the text of the records before the damage, never more.
TEST(RecoveryFormat, ATornOrDamagedTailKeepsTheRecordsBeforeIt) {
  // The log record by record: where each one ends, and the text up to it.
  std::string log;
  AppendRecoveryHeader(log, CopyHeader());
  const std::size_t headerEnd = log.size();
  std::vector<std::size_t> ends;
  const std::vector<std::string> texts = {"hello world", "hello, world", "hello, there", std::string(kSampleText)};
  AppendRecoveryCopy(log, "hello world");
  ends.push_back(log.size());
  AppendRecoveryEdit(log, 5, 0, ",");
  ends.push_back(log.size());
  AppendRecoveryEdit(log, 7, 5, "there");
  ends.push_back(log.size());
  AppendRecoveryEdit(log, 12, 0, "\r\nbye\r\n");
  ends.push_back(log.size());
  for (std::size_t cut = 0; cut <= log.size(); ++cut) {
    const auto read = Read(std::string_view(log).substr(0, cut));
    if (cut < ends[0]) {
      EXPECT_FALSE(read) << "cut at " << cut << ": no copy to build on";
      continue;
    }
    ASSERT_TRUE(read) << "cut at " << cut;
    const std::size_t whole = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    EXPECT_EQ(read->Records, whole) << "cut at " << cut;
    EXPECT_EQ(read->Text, texts[whole - 1]) << "cut at " << cut;
    EXPECT_EQ(read->Damaged, cut != ends[whole - 1]) << "cut at " << cut;
  }
  for (std::size_t at = headerEnd; at < log.size(); ++at) {
    std::string damaged = log;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    const auto read = Read(damaged);
    if (!read) continue;  // the copy was hit
    EXPECT_TRUE(read->Damaged) << "a flipped byte at " << at << " went unnoticed";
    EXPECT_LT(read->Records, 4u) << at;
  }
}

TEST(RecoveryFormat, GarbageAnotherVersionAndAbsurdLengthsGiveNothingOrThePartBefore) {
  EXPECT_FALSE(Read(""));
  EXPECT_FALSE(Read("not a recovery file at all, just words"));
  std::string other = SampleLog();
  other[8] = 3;  // a version to come
  EXPECT_FALSE(Read(other));
  std::string absurd;
  AppendRecoveryHeader(absurd, CopyHeader());
  AppendRecoveryCopy(absurd, "abc");
  absurd += std::string("\xFF\xFF\xFF\x7F\0\0\0\0", 8);  // a record of 2 GiB that is not there
  const auto read = Read(absurd);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Text, "abc");
  EXPECT_TRUE(read->Damaged);
  std::string pastTheEnd;
  AppendRecoveryHeader(pastTheEnd, CopyHeader());
  AppendRecoveryCopy(pastTheEnd, "abc");
  AppendRecoveryEdit(pastTheEnd, 2, 5, "x");  // removes past the end
  const auto past = Read(pastTheEnd);
  ASSERT_TRUE(past);
  EXPECT_EQ(past->Text, "abc");
  EXPECT_TRUE(past->Damaged);
}

// A log of the earlier version (its base's length unknown, a time in its place) still brings its
// text back: a run that crashed before an upgrade loses nothing.
TEST(RecoveryFormat, ALogOfTheEarlierVersionIsStillRead) {
  RecoveryHeader header = CopyHeader();
  header.Version = 1;
  header.BaseIsDataFile = true;
  header.BaseUnits = 1700000000123456789;  // where version 1 kept the data file's time
  std::string log;
  AppendRecoveryHeader(log, header);
  AppendRecoveryEdit(log, 4, 0, "!");
  const auto read = Read(log);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Text, "base!");
  EXPECT_FALSE(read->Damaged);
  AppendRecoveryEdit(log, 9, 0, "?");  // past the end of "base!"
  const auto past = Read(log);
  ASSERT_TRUE(past);
  EXPECT_EQ(past->Text, "base!");
  EXPECT_TRUE(past->Damaged);
}

// A save mark counts only as the last record: edits after it belong to no save.
TEST(RecoveryFormat, ASaveMarkStandsOnlyAtTheEnd) {
  std::string log = SampleLog();
  AppendRecoverySaveMark(log, BytesFingerprint{7, 42});
  std::optional<RecoveryLog> parsed = ParseRecoveryLog(log);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->SaveMark, (BytesFingerprint{7, 42}));
  AppendRecoveryEdit(log, 0, 0, ">");
  parsed = ParseRecoveryLog(log);
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->SaveMark);
  EXPECT_EQ(Read(log)->Text, ">" + std::string(kSampleText));
}

// The fingerprint names the base on the disk, so its function may never change within a version:
// these values were taken once and stay.
TEST(RecoveryFormat, TheFingerprintOfBytesIsFixed) {
  EXPECT_EQ(BytesFingerprint::Of(""), (BytesFingerprint{0, 0x09045ADF6C54F0D4ull}));
  EXPECT_EQ(BytesFingerprint::Of("hello, there\r\n"), (BytesFingerprint{14, 0xFD70DB65E853DE23ull}));
  EXPECT_EQ(BytesFingerprint::Of(std::string(1000, 'x')), (BytesFingerprint{1000, 0x1B986B2155AD9552ull}));
}

// ---- The rebuild: streamed over the base, and in memory ---------------------------------------------

// Random logs of typing, deleting and scattered edits over a base: the text streamed through the
// pieces into a memo is the text rebuilt in memory, whole or with the base in pieces of 1 and 7.
TEST(RecoveryRebuild, TheStreamedTextIsTheTextRebuiltInMemory) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 400; ++round) {
    const MemoUnits units = round % 2 == 0 ? MemoUnits::Utf8 : MemoUnits::Utf16;
    const std::size_t unitBytes = units == MemoUnits::Utf8 ? 1 : 2;
    std::string base;
    for (std::size_t n = random() % 40; n > 0; --n) base += UnitBytes(std::u16string(1, u'a' + random() % 26), units);
    RecoveryHeader header = CopyHeader(units);
    std::string log;
    AppendRecoveryHeader(log, header);
    AppendRecoveryCopy(log, base);
    std::uint64_t size = base.size() / unitBytes;
    std::uint64_t at = random() % (size + 1);
    for (int edit = 0; edit < 60; ++edit) {
      const int kind = static_cast<int>(random() % 10);
      if (kind < 5) {  // typing on
        const std::string key = UnitBytes(std::u16string(1, u'A' + random() % 26), units);
        AppendRecoveryEdit(log, at, 0, key);
        ++at;
        ++size;
      } else if (kind < 7 && at > 0) {  // backspace
        AppendRecoveryEdit(log, at - 1, 1, "");
        --at;
        --size;
      } else {  // somewhere else: a deletion and an insertion
        at = random() % (size + 1);
        const std::uint64_t removed = random() % (size - at + 1) % 5;
        AppendRecoveryEdit(log, at, removed, UnitBytes(u"xy", units));
        size = size - removed + 2;
        at += 2;
      }
    }
    const std::optional<test::RecoveredText> whole = Read(log);
    ASSERT_TRUE(whole);
    const std::optional<RecoveryLog> parsed = ParseRecoveryLog(log);
    ASSERT_TRUE(parsed);
    for (const std::size_t pieceUnits : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      std::optional<RecoveryPieces> pieces = RecoveryPieces::Build(*parsed, base.size() / unitBytes);
      ASSERT_TRUE(pieces) << "round " << round;
      std::string streamed;
      RecoveryStream stream(*pieces, unitBytes, [&](std::string_view bytes) { streamed += bytes; });
      const std::size_t step = pieceUnits == 0 ? std::max<std::size_t>(base.size(), 1) : pieceUnits * unitBytes;
      for (std::size_t from = 0; from < base.size(); from += step)
        stream.Base(std::string_view(base).substr(from, step));
      EXPECT_TRUE(stream.Finish(base.size() / unitBytes)) << "round " << round;
      EXPECT_EQ(Hex(streamed), Hex(whole->Text)) << "round " << round << ", base in pieces of " << pieceUnits;
    }
  }
}

TEST(RecoveryRebuild, ABaseThatEndsTooSoonOrTooLateGivesNothing) {
  std::string log;
  AppendRecoveryHeader(log, CopyHeader());
  AppendRecoveryCopy(log, "abcdef");
  AppendRecoveryEdit(log, 5, 1, "!");
  const std::optional<RecoveryLog> parsed = ParseRecoveryLog(log);
  ASSERT_TRUE(parsed);
  const std::optional<RecoveryPieces> pieces = RecoveryPieces::Build(*parsed, 6);
  ASSERT_TRUE(pieces);
  for (const std::string_view base : {std::string_view("abc"), std::string_view("abcdefgh")}) {
    std::string out;
    RecoveryStream stream(*pieces, 1, [&](std::string_view bytes) { out += bytes; });
    stream.Base(base);
    EXPECT_FALSE(stream.Finish(6)) << base;
  }
}

// A log built on the data file's bytes finds them under the base's name after the data file was
// replaced, and in the data file while it still holds them; nowhere else.
TEST(RecoveryRebuild, ALogOnTheDataFileFindsItsBaseUnderItsSecondName) {
  SimulatedDisk disk;
  disk.AddFile(kDataFile,
               "\xEF\xBB\xBF"
               "base text");
  RecoveryHeader header = CopyHeader();
  header.BaseIsDataFile = true;
  header.DiskBytes = BytesFingerprint::Of(
      "\xEF\xBB\xBF"
      "base text");
  header.BaseUnits = 9;
  header.CodePage = "UTF-8";
  std::string log;
  AppendRecoveryHeader(log, header);
  AppendRecoveryEdit(log, 4, 0, "d");
  const std::optional<RecoveryLog> parsed = ParseRecoveryLog(log);
  ASSERT_TRUE(parsed);
  SimulatedProcess process(disk);
  const RecoveryBaseFiles where{"/memo/.test.txt.recovery.base", kDataFile};
  StringMemo memo(u"", 0, MemoUnits::Utf8);
  ASSERT_TRUE(RebuildRecoveredText(process, where, *parsed, memo)) << "the data file still holds the base";
  EXPECT_EQ(memo.Text(), u"based text");
  ASSERT_TRUE(process.HardLink(kDataFile, where.BaseFile).Ok());
  disk.AddFile("/memo/new", "changed by another program");
  ASSERT_TRUE(process.Rename("/memo/new", kDataFile).Ok());
  StringMemo again(u"", 0, MemoUnits::Utf16);
  ASSERT_TRUE(RebuildRecoveredText(process, where, *parsed, again)) << "the base's second name holds it";
  EXPECT_EQ(again.Text(), u"based text") << "converted into the memo's units";
  ASSERT_TRUE(process.Remove(where.BaseFile).Ok());
  StringMemo gone(u"kept", 0, MemoUnits::Utf8);
  EXPECT_FALSE(RebuildRecoveredText(process, where, *parsed, gone));
  EXPECT_EQ(gone.Text(), u"kept");
}

// ---- The writer ----------------------------------------------------------------------------------

struct WriterFault {
  const char* name;
  test::SimulatedAction action;  // operations of this kind on the log (or its temporary file) fail
  fs::Fault fault;
};
void PrintTo(const WriterFault& f, std::ostream* os) { *os << f.name; }

class RecoveryWriterFaults : public ::testing::TestWithParam<WriterFault> {};

// A full disk or an I/O error loses nothing queued: queuing more neither blocks nor throws, and
// once the fault is gone the writer's own retry has the log whole, with no edit needed to wake it.
TEST_P(RecoveryWriterFaults, AFailureIsTriedAgainUntilTheLogIsWhole) {
  SimulatedDisk disk;
  disk.AddFolder("/memo");
  std::atomic<bool> faulty{false};
  std::atomic<int> failures{0};
  disk.InjectFaults([&](const test::SimulatedOperation& operation) -> std::optional<fs::Fault> {
    if (!faulty || operation.Action != GetParam().action) return std::nullopt;
    ++failures;
    return GetParam().fault;
  });
  SimulatedProcess process(disk);
  RecoveryWriter writer(process, SlotNames(kDataFile, 1), nullptr, std::chrono::milliseconds(0),
                        std::chrono::milliseconds(1));
  std::string expected = "start;";
  const bool atStart = GetParam().action != test::SimulatedAction::Append;
  if (atStart) faulty = true;  // the log's first write fails
  writer.Start(expected);
  writer.Sync();
  faulty = true;
  for (int i = 0; i < 200; ++i) {
    writer.Append("more;");
    expected += "more;";
  }
  writer.Sync();
  EXPECT_TRUE(WaitFor([&] { return failures > 3; })) << "no retry while the fault lasts";
  faulty = false;
  EXPECT_TRUE(WaitFor([&] { return disk.Bytes(kLog) == expected; })) << "the log never became whole";
  writer.Finish(RecoveryWriter::End::Keep);
  EXPECT_EQ(disk.Bytes(kLog), expected);
  EXPECT_FALSE(writer.NeedsText());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecoveryWriterFaults,
    ::testing::Values(WriterFault{"nospace_at_create", test::SimulatedAction::Create, fs::Fault::NoSpace},
                      WriterFault{"nospace_at_append", test::SimulatedAction::Append, fs::Fault::NoSpace},
                      WriterFault{"io_at_append", test::SimulatedAction::Append, fs::Fault::Other},
                      WriterFault{"nospace_at_flush", test::SimulatedAction::Flush, fs::Fault::NoSpace},
                      WriterFault{"io_at_rename", test::SimulatedAction::Rename, fs::Fault::Other}),
    [](const auto& info) { return std::string(info.param.name); });

// Edits that come within the gathering time go out in one append and one flush.
TEST(RecoveryWriter, EditsGatheredWithinTheTimeGoOutTogether) {
  SimulatedDisk disk;
  disk.AddFolder("/memo");
  std::vector<std::string> operations;
  disk.Observe([&](const test::SimulatedOperation& operation) { operations.push_back(operation.What()); });
  SimulatedProcess process(disk);
  RecoveryWriter writer(process, SlotNames(kDataFile, 1), nullptr, std::chrono::milliseconds(100));
  writer.Start("head;");
  writer.Sync();
  operations.clear();
  for (int i = 0; i < 100; ++i) writer.Append("k");
  writer.Finish(RecoveryWriter::End::Keep);
  EXPECT_EQ(disk.Bytes(kLog), "head;" + std::string(100, 'k'));
  EXPECT_EQ(operations,
            (std::vector<std::string>{"append .test.txt.recovery (100 bytes)", "flush .test.txt.recovery"}));
}

// A new log's bytes are flushed before its rename and again, through its still-open file, after
// it, then its folder: a file system that writes a renamed file's place in its entry only with the
// file's own metadata (FAT) gets it from the second flush.
TEST(RecoveryWriter, ANewLogIsFlushedAfterItsRenameBeforeItsFolder) {
  SimulatedDisk disk;
  disk.AddFolder("/memo");
  std::vector<std::string> operations;
  disk.Observe([&](const test::SimulatedOperation& operation) {
    if (operation.Action != test::SimulatedAction::Create) {
      operations.push_back(operation.What().substr(0, operation.What().find(".p")));
    }
  });
  SimulatedProcess process(disk);
  RecoveryWriter writer(process, SlotNames(kDataFile, 1), nullptr, std::chrono::milliseconds(0));
  writer.Start("head;");
  writer.Finish(RecoveryWriter::End::Keep);
  EXPECT_EQ(operations,
            (std::vector<std::string>{"append .test.txt.recovery", "flush .test.txt.recovery",
                                      "rename .test.txt.recovery", "flush .test.txt.recovery", "flush folder /memo"}));
}

// ---- The claim on a slot, and the hold of the data file: compared after the lock -------------------

// A run that lets its slot go removes the lock file's name, then closes it. A second run that
// opened the name just before and locks just after holds a file no one finds: it must take the
// slot again, or a third run takes it too.
TEST(RecoveryClaim, ALockWhoseNameWentBetweenOpenAndHoldIsTakenAgain) {
  SimulatedDisk disk;
  disk.AddFolder("/memo");
  SimulatedProcess first(disk);
  SimulatedProcess second(disk);
  SimulatedProcess third(disk);
  std::unique_ptr<RecoveryClaim> firstClaim = RecoveryClaim::Take(first, kDataFile, 1);
  ASSERT_TRUE(firstClaim);
  bool letGo = false;
  disk.BetweenOpenAndHold([&](const std::string& path) {
    if (letGo || path != firstClaim->Names().Lock) return;
    letGo = true;
    firstClaim->Release();
  });
  const std::unique_ptr<RecoveryClaim> secondClaim = RecoveryClaim::Take(second, kDataFile, 1);
  disk.BetweenOpenAndHold(nullptr);
  ASSERT_TRUE(letGo);
  ASSERT_TRUE(secondClaim);
  EXPECT_FALSE(RecoveryClaim::Take(third, kDataFile, 1)) << "two runs hold one slot";
}

// A second copy's save that opens the data file just before the first copy's save renames over
// it holds the new file, not the old: the first copy's text is kept before it is replaced.
TEST(DataFileHold, ASaveHoldsTheFileThatHasTheNameNotOneReplacedMeanwhile) {
  SimulatedDisk disk;
  disk.AddFile(kDataFile,
               "\xEF\xBB\xBF"
               "old\r\n");
  SimulatedRun first(disk, MemoUnits::Utf8);
  SimulatedRun second(disk, MemoUnits::Utf8);
  first.Load();
  second.Load();
  first.Memo().Edit(0, 0, u"first ");
  second.Memo().Edit(0, 0, u"second ");
  bool replaced = false;
  disk.BetweenOpenAndHold([&](const std::string& path) {
    if (replaced || path != kDataFile) return;
    replaced = true;
    EXPECT_TRUE(first.Save());
  });
  EXPECT_TRUE(second.Save());
  disk.BetweenOpenAndHold(nullptr);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(disk.Bytes(kDataFile),
            "\xEF\xBB\xBF"
            "second old\r\n");
  std::vector<std::string> backups;
  for (const std::string& name : disk.Names("/memo")) {
    if (name.ends_with(".bak")) backups.push_back(*disk.Bytes("/memo/" + name));
  }
  EXPECT_EQ(backups, (std::vector<std::string>{"\xEF\xBB\xBF"
                                               "first old\r\n"}))
      << "the first copy's save was lost";
  first.Close();
  second.Close();
}

// ---- A run's text, brought back ------------------------------------------------------------------

class RecoveryOfARun : public ::testing::TestWithParam<MemoUnits> {
protected:
  MemoUnits Units() const { return GetParam(); }
  // Waits until the run's log holds its memo's text.
  void WaitUntilLogged(SimulatedRun& run, std::optional<std::string> dataFileText = std::nullopt) {
    const std::string text = UnitBytes(run.Memo().Text(), Units());
    ASSERT_TRUE(WaitFor([&] { return test::LoggedText(disk_, kLog, dataFileText) == text; }))
        << "the log never held the memo's text";
  }
  // A run loads the memo, makes these edits (at, units removed, text inserted), waits until its log
  // holds them and is killed: what a crash leaves the next start.
  struct Typed {
    std::size_t At = 0, Removed = 0;
    std::u16string_view Inserted;
  };
  void RunTypesAndIsKilled(std::initializer_list<Typed> edits) {
    SimulatedRun first(disk_, Units());
    first.Load();
    for (const Typed& edit : edits) first.Memo().Edit(edit.At, edit.Removed, edit.Inserted);
    WaitUntilLogged(first);
    first.Kill();
  }
  std::set<std::string> Names() const {
    const std::vector<std::string> names = disk_.Names("/memo");
    return std::set<std::string>(names.begin(), names.end());
  }
  // The text of the file at path, read as a next run would read it as its data file.
  std::u16string TextOf(const std::string& path) { return test::TextOfFile(disk_, path).value_or(u"(undecodable)"); }

  SimulatedDisk disk_;
};

TEST_P(RecoveryOfARun, AKilledRunsEditsComeBackAndTheSavingCloseLeavesOnlyTheDataFile) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  RunTypesAndIsKilled({{0, 0, u"new "}, {7, 0, u"!"}, {0, 1, u"N"}});
  EXPECT_EQ(disk_.Bytes(kDataFile),
            "\xEF\xBB\xBF"
            "old\r\n");
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"New old!\r\n");
  EXPECT_TRUE(next.SaveAndClose());
  EXPECT_EQ(disk_.Bytes(kDataFile),
            "\xEF\xBB\xBF"
            "New old!\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"test.txt"}));
}

// A memo over the copy limit logs only its edits, on its data file's bytes, which it gives a
// second name: a second copy that replaces the data file meanwhile takes nothing from it.
TEST_P(RecoveryOfARun, ALargeMemoLogsOnlyItsEditsAndItsBaseOutlivesAReplacement) {
  const std::string large(400, 'x');  // ten keys' edits stay below the text: no fresh start
  disk_.AddFile(kDataFile, "\xEF\xBB\xBF" + large);
  {
    SimulatedRun first(disk_, Units());
    first.Load();
    for (int i = 0; i < 10; ++i) first.Memo().Edit(0, 0, u"k");
    WaitUntilLogged(first, UnitBytes(std::u16string(large.begin(), large.end()), Units()));
    EXPECT_LT(disk_.Bytes(kLog)->size(), 100u + 10 * 40) << "ten keys wrote more than their edits";
    EXPECT_TRUE(disk_.Bytes("/memo/.test.txt.recovery.base")) << "no second name of the base";
    {
      SimulatedRun second(disk_, Units());
      second.Load();
      second.Memo().Edit(0, 0, u"second ");
      EXPECT_TRUE(second.SaveAndClose());
    }
    first.Memo().Edit(0, 0, u"first ");
    WaitUntilLogged(first, UnitBytes(std::u16string(large.begin(), large.end()), Units()));
    first.Kill();
  }
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"first kkkkkkkkkk" + std::u16string(large.begin(), large.end()));
  EXPECT_TRUE(next.SaveAndClose());
  // The second copy's save is kept, as a data file changed since the first copy read it.
  std::size_t backups = 0;
  for (const std::string& name : Names()) {
    if (!name.starts_with("test.txt.") || !name.ends_with(".bak")) continue;
    ++backups;
    EXPECT_EQ(TextOf("/memo/" + name), u"second " + std::u16string(large.begin(), large.end()));
  }
  EXPECT_EQ(backups, 1u);
  EXPECT_EQ(Names().size(), 2u) << "test.txt and the second copy's text";
}

// A large memo's text is never read out to learn its size when its recording starts, nor for its
// first edits: the memo tells its length, and the log builds on the data file's bytes.
TEST_P(RecoveryOfARun, ALargeMemosTextIsNotReadOutWhenItsRecordingStarts) {
  const std::string large(200, 'x');
  disk_.AddFile(kDataFile, "\xEF\xBB\xBF" + large);
  SimulatedRun run(disk_, Units());
  run.Load();
  run.Memo().Edit(0, 0, u"k");
  WaitUntilLogged(run, UnitBytes(std::u16string(large.begin(), large.end()), Units()));
  EXPECT_EQ(run.Memo().TextReads(), 0u);
  run.Close();
}

// Where no trustworthy second name of the data file can be made (no hard links; a link that gets
// an identity of its own, as sshfs gives it), a large memo's base is a copy of its bytes: a second
// copy's save still takes nothing from the first copy's log.
TEST_P(RecoveryOfARun, ALargeMemosBaseIsACopyWhereNoTrustworthyLinkCanBeMade) {
  for (const bool linksFail : {true, false}) {
    SCOPED_TRACE(linksFail ? "no hard links" : "links of their own");
    SimulatedDisk disk;
    const std::string large(200, 'x');
    const std::u16string largeText(large.begin(), large.end());
    disk.AddFile(kDataFile, "\xEF\xBB\xBF" + large);
    if (linksFail) {
      disk.InjectFaults([](const test::SimulatedOperation& operation) -> std::optional<fs::Fault> {
        if (operation.Action == test::SimulatedAction::Link) return fs::Fault::Denied;
        return std::nullopt;
      });
    } else {
      disk.SetLinksOfTheirOwn(true);
    }
    {
      SimulatedRun first(disk, Units());
      first.Load();
      first.Memo().Edit(0, 0, u"k");
      ASSERT_TRUE(WaitFor([&] {
        return test::LoggedText(disk, kLog, UnitBytes(largeText, Units())) == UnitBytes(first.Memo().Text(), Units());
      }));
      EXPECT_LT(disk.Bytes(kLog)->size(), 100u) << "the log holds more than its edit";
      {
        SimulatedRun second(disk, Units());
        second.Load();
        second.Memo().Edit(0, 0, u"second ");
        EXPECT_TRUE(second.SaveAndClose());
      }
      first.Memo().Edit(0, 0, u"first ");
      ASSERT_TRUE(WaitFor([&] {
        return test::LoggedText(disk, kLog, UnitBytes(largeText, Units())) == UnitBytes(first.Memo().Text(), Units());
      }));
      first.Kill();
    }
    SimulatedRun next(disk, Units());
    next.Load();
    EXPECT_EQ(next.Memo().Text(), u"first k" + largeText);
    EXPECT_TRUE(next.SaveAndClose());
  }
}

// A large memo's log stays within a small multiple of its text however often the text is
// emptied and brought back (削除 and Undo): the writer starts it afresh as a copy, and its base,
// no longer needed, goes.
TEST_P(RecoveryOfARun, ALargeMemosLogStaysWithinASmallMultipleOfItsText) {
  const std::string large(300, 'x');
  const std::u16string largeText(large.begin(), large.end());
  disk_.AddFile(kDataFile, "\xEF\xBB\xBF" + large);
  {
    SimulatedRun run(disk_, Units());
    run.Load();
    const std::size_t units = UnitBytes(largeText, Units()).size() / BytesPerUnit(Units());
    for (int round = 0; round < 10; ++round) {
      run.Memo().Edit(0, units, u"");
      run.Memo().Edit(0, 0, largeText);
    }
    run.Memo().Edit(0, 0, u"k");
    const std::string text = UnitBytes(run.Memo().Text(), Units());
    ASSERT_TRUE(WaitFor([&] { return test::LoggedText(disk_, kLog, UnitBytes(largeText, Units())) == text; }));
    EXPECT_LT(disk_.Bytes(kLog)->size(), 3 * text.size()) << "the log outgrew its text";
    EXPECT_FALSE(disk_.Bytes(kLog + ".base")) << "a copy's log kept its base";
    run.Kill();
  }
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"k" + largeText);
  EXPECT_TRUE(next.SaveAndClose());
}

TEST_P(RecoveryOfARun, ADataFileChangedSinceIsKeptAsABackup) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  RunTypesAndIsKilled({{0, 0, u"new "}});
  disk_.AddFile(kDataFile, "changed by another program");
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"new old\r\n");
  EXPECT_TRUE(next.SaveAndClose());
  EXPECT_EQ(disk_.Bytes(kDataFile),
            "\xEF\xBB\xBF"
            "new old\r\n");
  EXPECT_EQ(Names().size(), 2u) << "test.txt and the backup of the changed file";
}

TEST_P(RecoveryOfARun, AGoneDataFileIsWrittenAnew) {
  disk_.AddFolder("/memo");
  RunTypesAndIsKilled({{5, 0, u" kept"}});
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"Memo1 kept\r\n");
  EXPECT_TRUE(next.SaveAndClose());
  EXPECT_EQ(Names(), (std::set<std::string>{"test.txt"}));
}

TEST_P(RecoveryOfARun, ADamagedTailIsDroppedAndTheWholeLogKeptAsABackup) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  RunTypesAndIsKilled({{0, 0, u"new "}});
  const std::string log = *disk_.Bytes(kLog) + "torn tail";
  disk_.AddFile(kLog, log, 0600);
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"new old\r\n");
  EXPECT_TRUE(next.SaveAndClose());
  std::size_t backups = 0;
  for (const std::string& name : Names()) {
    if (name.rfind(".test.txt.recovery.", 0) != 0) continue;
    ++backups;
    EXPECT_EQ(disk_.Bytes("/memo/" + name), log);
  }
  EXPECT_EQ(backups, 1u);
}

// A start that keeps something aside (a damaged log's bytes, a second run's text) and is killed
// after any one of its operations, then started again, keeps each of them once.
TEST_P(RecoveryOfARun, EachBackupIsMadeOnceWhereverAKillCutsTheStart) {
  // The disk before the start: a damaged log of one run, and a whole log of a second run.
  SimulatedDisk before;
  before.AddFile(kDataFile,
                 "\xEF\xBB\xBF"
                 "old\r\n");
  {
    SimulatedRun first(before, Units());
    SimulatedRun second(before, Units());
    first.Load();
    second.Load();
    first.Memo().Edit(0, 0, u"first ");
    second.Memo().Edit(0, 0, u"second ");
    ASSERT_TRUE(WaitFor([&] {
      return test::LoggedText(before) == UnitBytes(u"first old\r\n", Units()) &&
             test::LoggedText(before, kLog + "-2") == UnitBytes(u"second old\r\n", Units());
    }));
    first.Kill();
    second.Kill();
  }
  before.AddFile(kLog, *before.Bytes(kLog) + "torn tail", 0600);
  const test::DiskImage image = before.Image();
  for (std::size_t cut = 1;; ++cut) {
    SCOPED_TRACE("killed after the start's operation " + std::to_string(cut));
    SimulatedDisk disk(image);
    bool killed = false;
    {
      SimulatedRun start(disk, Units());
      std::size_t seen = 0;
      disk.Observe([&](const test::SimulatedOperation& operation) {
        if (operation.Process == start.Process().Number() && ++seen == cut) {
          start.Kill();
          killed = true;
        }
      });
      start.Load();
      start.Memo().Edit(0, 0, u"x");
      start.Memo().ReportEdits();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (!killed) start.Kill();
      disk.Observe(nullptr);
    }
    SimulatedRun next(disk, Units());
    next.Load();
    EXPECT_TRUE(next.SaveAndClose());
    std::map<std::string, int> kept;  // each backup's bytes, and how many hold them
    for (const std::string& name : disk.Names("/memo")) {
      if (name.ends_with(".bak")) ++kept[*disk.Bytes("/memo/" + name)];
    }
    for (const auto& [bytes, count] : kept) EXPECT_EQ(count, 1) << Hex(bytes.substr(0, 40));
    if (!killed) break;
  }
}

// Garbage where a log should be (another program's file, a version to come) is never written over
// before it is kept.
TEST_P(RecoveryOfARun, ALogThatCannotBeReadIsKeptBeforeAnythingIsWrittenOverIt) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  disk_.AddFile(kLog, "not a log at all", 0600);
  SimulatedRun run(disk_, Units());
  run.Load();
  EXPECT_EQ(run.Memo().Text(), u"old\r\n");
  run.Memo().Edit(0, 0, u"x");
  EXPECT_TRUE(run.SaveAndClose());
  std::set<std::string> kept;
  for (const std::string& name : Names()) {
    if (name != "test.txt") kept.insert(*disk_.Bytes("/memo/" + name));
  }
  EXPECT_EQ(kept, (std::set<std::string>{"not a log at all"}));
}

// A second copy on the same memo records too, in a slot of its own; when both die, one text opens
// and the other is kept beside the data file, in its encoding.
TEST_P(RecoveryOfARun, TwoCopiesBothRecordAndNeitherTextIsLost) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  {
    SimulatedRun first(disk_, Units());
    first.Load();
    first.Memo().Edit(0, 0, u"first ");
    WaitUntilLogged(first);
    const std::string firstLog = *disk_.Bytes(kLog);
    SimulatedRun second(disk_, Units());
    second.Load();
    EXPECT_EQ(second.Memo().Text(), u"old\r\n") << "the second copy took the first one's text";
    second.Memo().Edit(0, 0, u"second ");
    EXPECT_TRUE(WaitFor([&] { return test::LoggedText(disk_, kLog + "-2") == UnitBytes(u"second old\r\n", Units()); }))
        << "the second copy did not record";
    EXPECT_EQ(disk_.Bytes(kLog), firstLog) << "the second copy touched the first one's log";
    first.Kill();
    second.Kill();
  }
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"first old\r\n");
  EXPECT_TRUE(next.SaveAndClose());
  std::vector<std::u16string> kept;
  for (const std::string& name : Names()) {
    if (name != "test.txt") kept.push_back(TextOf("/memo/" + name));
  }
  EXPECT_EQ(kept, (std::vector<std::u16string>{u"second old\r\n"}));
}

// A running copy's lock file vanishes (a clean-up tool, a sync client): a second copy started then
// neither takes the first one's log for an ended run's nor writes to it, and the first one's close
// takes only its own files. Whichever way the two copies end, no text is lost or mixed.
TEST_P(RecoveryOfARun, ALiveCopysLogIsNeverTakenWhenItsLockFileWent) {
  for (const bool firstCloses : {true, false}) {
    SCOPED_TRACE(firstCloses ? "the first copy closes" : "both are killed");
    SimulatedDisk disk;
    disk.AddFile(kDataFile,
                 "\xEF\xBB\xBF"
                 "old\r\n");
    {
      SimulatedRun first(disk, Units());
      first.Load();
      first.Memo().Edit(0, 0, u"first ");
      ASSERT_TRUE(WaitFor([&] { return test::LoggedText(disk) == UnitBytes(u"first old\r\n", Units()); }));
      SimulatedProcess tidy(disk);
      ASSERT_TRUE(tidy.Remove(kLog + ".lock").Ok());
      SimulatedRun second(disk, Units());
      second.Load();
      EXPECT_EQ(second.Memo().Text(), u"old\r\n") << "the second copy took the first one's text";
      second.Memo().Edit(0, 0, u"second ");
      EXPECT_TRUE(
          WaitFor([&] { return test::LoggedText(disk, kLog + "-2") == UnitBytes(u"second old\r\n", Units()); }));
      first.Memo().Edit(0, 0, u"more ");
      EXPECT_TRUE(WaitFor([&] { return test::LoggedText(disk) == UnitBytes(u"more first old\r\n", Units()); }))
          << "the first copy's log was taken or mixed";
      if (firstCloses) {
        EXPECT_TRUE(first.SaveAndClose());
        EXPECT_TRUE(disk.Bytes(kLog + "-2")) << "the first copy's close took the second one's log";
      } else {
        first.Kill();
      }
      second.Kill();
    }
    SimulatedRun next(disk, Units());
    next.Load();
    EXPECT_EQ(next.Memo().Text(), firstCloses ? u"second old\r\n" : u"more first old\r\n");
    EXPECT_TRUE(next.SaveAndClose());
    std::set<std::u16string> kept;
    for (const std::string& name : disk.Names("/memo")) {
      if (name != "test.txt") kept.insert(test::TextOfFile(disk, "/memo/" + name).value_or(u"(undecodable)"));
    }
    EXPECT_EQ(kept, (std::set<std::u16string>{firstCloses ? u"more first old\r\n" : u"second old\r\n"}));
  }
}

// A copy of the earlier version held its log, and no lock file: while it runs, its log is neither
// read, kept aside nor removed by a new copy, which records in a slot of its own.
TEST_P(RecoveryOfARun, ALogHeldByACopyOfTheEarlierVersionIsLeftToIt) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  SimulatedProcess earlier(disk_);
  fs::Result result;
  const std::unique_ptr<fs::File> held = earlier.Create(kLog, fs::Hold::Alone, result);
  ASSERT_TRUE(held);
  ASSERT_TRUE(held->Append("the earlier version's log").Ok());
  {
    SimulatedRun run(disk_, Units());
    run.Load();
    EXPECT_EQ(run.Memo().Text(), u"old\r\n");
    run.Memo().Edit(0, 0, u"new ");
    EXPECT_TRUE(WaitFor([&] { return test::LoggedText(disk_, kLog + "-2") == UnitBytes(u"new old\r\n", Units()); }));
    EXPECT_TRUE(run.SaveAndClose());
  }
  EXPECT_EQ(disk_.Bytes(kLog), "the earlier version's log");
  EXPECT_EQ(Names(), (std::set<std::string>{"test.txt", ".test.txt.recovery"}));
}

// A close removes its log only while the name still names the file it wrote: another program's
// file put under that name stays.
TEST_P(RecoveryOfARun, ACloseLeavesAFileThatTookItsLogsName) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  SimulatedRun run(disk_, Units());
  run.Load();
  run.Memo().Edit(0, 0, u"new ");
  WaitUntilLogged(run);
  disk_.AddFile("/memo/other", "another program's");
  SimulatedProcess other(disk_);
  ASSERT_TRUE(other.Rename("/memo/other", kLog).Ok());
  EXPECT_TRUE(run.SaveAndClose());
  EXPECT_EQ(disk_.Bytes(kLog), "another program's");
}

// The disk is full at the first edit, or fills while the user types: the recording tries again,
// and once there is room the log holds the whole text, so a kill then loses nothing.
TEST_P(RecoveryOfARun, AFullDiskThatFreesAgainLosesNoEdit) {
  for (const bool fullAtFirstEdit : {true, false}) {
    SCOPED_TRACE(fullAtFirstEdit ? "full at the first edit" : "fills while typing");
    SimulatedDisk disk;
    disk.AddFile(kDataFile,
                 "\xEF\xBB\xBF"
                 "old\r\n");
    {
      SimulatedRun first(disk, Units());
      first.Load();
      if (!fullAtFirstEdit) {
        first.Memo().Edit(0, 0, u"a");
        ASSERT_TRUE(WaitFor([&] { return test::LoggedText(disk) == UnitBytes(u"aold\r\n", Units()); }));
      }
      disk.SetFull(true);
      first.Memo().Edit(0, 0, u"b");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      first.Memo().Edit(0, 0, u"c");
      disk.SetFull(false);
      if (fullAtFirstEdit) {
        // No slot could be made: the next edit finds one.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        first.Memo().Edit(0, 0, u"d");
      }
      const std::u16string text = first.Memo().Text();
      EXPECT_TRUE(WaitFor([&] { return test::LoggedText(disk) == UnitBytes(text, Units()); }))
          << "the log never held the whole text";
      first.Kill();
    }
    SimulatedRun next(disk, Units());
    next.Load();
    EXPECT_EQ(next.Memo().Text(), fullAtFirstEdit ? u"dcbold\r\n" : u"cbaold\r\n");
    next.Close();
  }
}

// Every slot is held by another copy: once one of them lets its slot go, the next edit takes it,
// and its log holds the whole text.
TEST_P(RecoveryOfARun, ACopyThatFoundNoFreeSlotRecordsOnceOneIsFree) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  SimulatedProcess others(disk_);
  std::vector<std::unique_ptr<RecoveryClaim>> claims;
  for (int slot = 1; slot <= kMostRecoverySlots; ++slot) claims.push_back(RecoveryClaim::Take(others, kDataFile, slot));
  {
    SimulatedRun run(disk_, Units());
    run.Load();
    run.Memo().Edit(0, 0, u"a");
    claims[4]->Release();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.Memo().Edit(0, 0, u"b");
    EXPECT_TRUE(WaitFor([&] { return test::LoggedText(disk_, kLog + "-5") == UnitBytes(u"baold\r\n", Units()); }));
    run.Kill();
  }
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"baold\r\n");
  next.Close();
}

// A close whose save fails puts every edit in the log first, also those the memo had not told of.
TEST_P(RecoveryOfARun, ACloseWhoseSaveFailsKeepsEveryEditForTheNextStart) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n",
                0444);
  {
    SimulatedRun first(disk_, Units());
    first.Load();
    first.Memo().TellLate(true);
    first.Memo().Edit(0, 0, u"late ");
    EXPECT_FALSE(first.SaveAndClose());
  }
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"late old\r\n");
}

// The data folder is made at the first close of a first run; the recovery makes it at the first edit.
TEST_P(RecoveryOfARun, AMissingDataFolderIsMadeAtTheFirstEdit) {
  disk_.AddFolder("/home");
  SimulatedProcess process(disk_);
  StringMemo memo(u"Memo1\r\n", 0, Units());
  MemoFormat format;
  MemoDataFile file(process, test::FastSettings());
  EXPECT_THROW(file.Load(memo, format, "/home/noruteka/test.txt"), EFOpenError);
  memo.Edit(0, 0, u"first ");
  EXPECT_TRUE(WaitFor([&] {
    return test::LoggedText(disk_, "/home/noruteka/.test.txt.recovery") == UnitBytes(u"first Memo1\r\n", Units());
  }));
  file.Close();
}

// Where no log can be written (a read-only folder), the load, the edits and the close go on as
// without one.
TEST_P(RecoveryOfARun, ALogThatCannotBeMadeChangesNothingElse) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  disk_.SetReadOnly("/memo", true);
  SimulatedRun run(disk_, Units());
  run.Load();
  EXPECT_EQ(run.Memo().Text(), u"old\r\n");
  run.Memo().Edit(0, 0, u"x");
  run.Memo().Edit(1, 0, u"y");
  EXPECT_FALSE(run.SaveAndClose()) << "a read-only folder takes no save either";
  EXPECT_EQ(Names(), (std::set<std::string>{"test.txt"}));
}

// A log the other system's program wrote (a memo folder on a stick used on both) is applied in
// this memo's units.
TEST_P(RecoveryOfARun, ALogOfTheOtherSystemsUnitsIsApplied) {
  const MemoUnits other = Units() == MemoUnits::Utf8 ? MemoUnits::Utf16 : MemoUnits::Utf8;
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  {
    SimulatedRun first(disk_, other);
    first.Load();
    first.Memo().Edit(0, 0, u"\u3042 ");
    ASSERT_TRUE(WaitFor([&] { return test::LoggedText(disk_) == UnitBytes(u"\u3042 old\r\n", other); }));
    first.Kill();
  }
  SimulatedRun next(disk_, Units());
  next.Load();
  EXPECT_EQ(next.Memo().Text(), u"\u3042 old\r\n");
  EXPECT_TRUE(next.SaveAndClose());
  EXPECT_EQ(disk_.Bytes(kDataFile), "\xEF\xBB\xBF\xE3\x81\x82 old\r\n");
}

// A run that died the moment its log took its name may have left both the name and the log's last
// bytes in the system's cache alone; the run that brings the text back makes them durable before it
// builds on them, or a power cut right after would take the text it shows away again.
TEST_P(RecoveryOfARun, ARecoveredLogIsMadeDurableBeforeTheRunGoesOn) {
  disk_.AddFile(kDataFile,
                "\xEF\xBB\xBF"
                "old\r\n");
  {
    SimulatedProcess died(disk_);
    std::string log;
    RecoveryHeader header;
    header.Units = Units();
    header.Encoding = TextEncoding::Utf8;
    header.DiskBytes = BytesFingerprint::Of(
        "\xEF\xBB\xBF"
        "old\r\n");
    header.CodePage = "UTF-8";
    AppendRecoveryHeader(log, header);
    AppendRecoveryCopy(log, UnitBytes(u"unflushed old\r\n", Units()));
    fs::Result result;
    std::unique_ptr<fs::File> file = died.Create(kLog, fs::Hold::Shared, result);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Append(log).Ok());  // neither the bytes nor the name flushed
  }
  SimulatedRun run(disk_, Units());
  run.Load();
  EXPECT_EQ(run.Memo().Text(), u"unflushed old\r\n");
  const test::DiskImage image = disk_.Image();
  const test::DiskImage::Folder& folder = image.Folders.at(image.Folders.at(image.Root).Durable.at("memo"));
  ASSERT_EQ(folder.Durable.count(".test.txt.recovery"), 1u) << "the log's name is not on the disk";
  const test::DiskImage::Node& node = image.Nodes.at(folder.Durable.at(".test.txt.recovery"));
  EXPECT_EQ(*node.Durable, *node.Current) << "the log's bytes are not on the disk";
  run.Close();
}

// A log of a memo without a mark that names a code page this system cannot convert (written on
// another system): its text opens, follows this system's rule for a file without a mark, and the
// close saves it and lets the log go.
TEST_P(RecoveryOfARun, ALogsCodePageThisSystemLacksFallsBackAndTheCloseSaves) {
  disk_.AddFile(kDataFile, "old\r\n");
  {
    std::string log;
    RecoveryHeader header;
    header.Units = Units();
    header.Encoding = TextEncoding::Ansi;
    header.DiskBytes = BytesFingerprint::Of("old\r\n");
    header.CodePage = "NO-SUCH-CODE-PAGE-42";
    AppendRecoveryHeader(log, header);
    AppendRecoveryCopy(log, UnitBytes(u"typed old\r\n", Units()));
    disk_.AddFile(kLog, log, 0600);
  }
  SimulatedRun run(disk_, Units());
  run.Load();
  EXPECT_EQ(run.Memo().Text(), u"typed old\r\n");
  EXPECT_TRUE(run.SaveAndClose());
  EXPECT_EQ(TextOf(kDataFile), u"typed old\r\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"test.txt"}));
}

// The memo emptied by accident (削除) and the run killed before an undo: the next start shows the
// text the run had, and its save keeps the data file's text as a backup first. A run that only
// added text (and corrected what it typed) makes no backup.
TEST_P(RecoveryOfARun, TextDroppedBeforeACrashIsKeptAsABackupAtTheSave) {
  struct Case {
    const char* name;
    std::size_t large;  // 0: a small memo, logged as a copy; else a memo over the copy limit
    bool dropped;
  };
  for (const Case& c : {Case{"small_emptied", 0, true}, Case{"small_typed", 0, false}, Case{"large_emptied", 300, true},
                        Case{"large_typed", 300, false}}) {
    SCOPED_TRACE(c.name);
    SimulatedDisk disk;
    const std::u16string old = c.large ? std::u16string(c.large, u'x') : u"old\r\n";
    const std::string oldBytes = UnitBytes(old, MemoUnits::Utf8);
    disk.AddFile(kDataFile, "\xEF\xBB\xBF" + oldBytes);
    {
      SimulatedRun first(disk, Units());
      first.Load();
      if (c.dropped) {
        first.Memo().Edit(0, UnitBytes(old, Units()).size() / (Units() == MemoUnits::Utf8 ? 1 : 2), u"");
      } else {
        first.Memo().Edit(0, 0, u"nwe");
        first.Memo().Edit(1, 2, u"ew ");  // a typo corrected
      }
      const std::string text = UnitBytes(first.Memo().Text(), Units());
      ASSERT_TRUE(WaitFor([&] { return test::LoggedText(disk, kLog, UnitBytes(old, Units())) == text; }));
      first.Kill();
    }
    SimulatedRun next(disk, Units());
    next.Load();
    EXPECT_EQ(next.Memo().Text(), c.dropped ? u"" : u"new " + old);
    EXPECT_TRUE(next.SaveAndClose());
    std::vector<std::u16string> backups;
    for (const std::string& name : disk.Names("/memo")) {
      if (name != "test.txt") backups.push_back(test::TextOfFile(disk, "/memo/" + name).value_or(u"?"));
    }
    EXPECT_EQ(backups, c.dropped ? std::vector<std::u16string>{old} : std::vector<std::u16string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Units, RecoveryOfARun, ::testing::Values(MemoUnits::Utf8, MemoUnits::Utf16),
                         [](const auto& info) {
                           return std::string(info.param == MemoUnits::Utf8 ? "utf8" : "utf16");
                         });

}  // namespace
}  // namespace noruteka

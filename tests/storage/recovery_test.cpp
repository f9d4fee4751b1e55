// The recovery file: its records rebuild the text, damage is dropped at its first bad byte, the writer survives faults,
// and the data file's load brings an unsaved run's text back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "storage/memo_data_file.h"
#include "storage/recovery_file.h"
#include "storage/recovery_format.h"
#include "storage/recovery_writer.h"
#include "storage_test_support.h"

namespace noruteka {
namespace {

using test::Hex;
using test::ReadBytes;
using test::StringMemo;
using test::TempDir;
using test::WriteBytes;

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

std::optional<RecoveredText> Read(std::string_view file) {
  return ReadRecovery(file, [](const RecoveryHeader&) { return std::optional<std::string>("base"); });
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
  AppendRecoveryHeader(log, header);
  AppendRecoveryEdit(log, 4, 0, "!");
  const auto read = Read(log);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Text, "base!");
  EXPECT_FALSE(ReadRecovery(log, [](const RecoveryHeader&) { return std::optional<std::string>(); }))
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
  other[8] = 2;  // version 2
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

// ---- The writer ----------------------------------------------------------------------------------

// A recovery file in memory that fails with the given error at its nth write or flush.
class FakeRecoveryFile final : public RecoveryFile {
public:
  enum class Step { None, Write, Flush, Replace };
  FakeRecoveryFile(std::string& content, Step failing, int error)
      : content_(content), failing_(failing), error_(error) {}
  std::string ReadAll() override { return content_; }
  int Write(std::string_view bytes) override {
    if (failing_ == Step::Write) return error_;
    content_ += bytes;
    return 0;
  }
  int Flush() override { return failing_ == Step::Flush ? error_ : 0; }
  int Replace(std::string_view bytes) override {
    if (failing_ == Step::Replace) return error_;
    content_.assign(bytes);
    return 0;
  }
  void Remove() noexcept override { content_ = "(removed)"; }

private:
  std::string& content_;
  Step failing_;
  int error_;
};

struct WriterFault {
  const char* name;
  FakeRecoveryFile::Step step;
  int error;
};
void PrintTo(const WriterFault& f, std::ostream* os) { *os << f.name; }

class RecoveryWriterFaults : public ::testing::TestWithParam<WriterFault> {};

// A full disk or an I/O error stops the writing for good; queuing more neither blocks nor throws,
// and the end comes as usual.
TEST_P(RecoveryWriterFaults, AFailureStopsTheWritingAndNothingElse) {
  std::string content;
  RecoveryWriter writer(std::make_unique<FakeRecoveryFile>(content, GetParam().step, GetParam().error),
                        std::chrono::milliseconds(1));
  writer.Replace("start");
  writer.WaitUntilWritten();
  writer.Append("edit");
  writer.WaitUntilWritten();
  EXPECT_TRUE(writer.Failed());
  for (int i = 0; i < 1000; ++i) writer.Append("more");
  writer.Finish(false);
  EXPECT_NE(content, "starteditmoremore");
}

INSTANTIATE_TEST_SUITE_P(Faults, RecoveryWriterFaults,
                         ::testing::Values(WriterFault{"enospc_at_write", FakeRecoveryFile::Step::Write, ENOSPC},
                                           WriterFault{"eio_at_write", FakeRecoveryFile::Step::Write, EIO},
                                           WriterFault{"enospc_at_flush", FakeRecoveryFile::Step::Flush, ENOSPC},
                                           WriterFault{"eio_at_flush", FakeRecoveryFile::Step::Flush, EIO},
                                           WriterFault{"enospc_at_replace", FakeRecoveryFile::Step::Replace, ENOSPC}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecoveryWriter, EditsGatheredWithinTheTimeGoOutTogetherAndFinishWritesTheRest) {
  std::string content;
  RecoveryWriter writer(std::make_unique<FakeRecoveryFile>(content, FakeRecoveryFile::Step::None, 0),
                        std::chrono::milliseconds(50));
  writer.Replace("head;");
  for (int i = 0; i < 100; ++i) writer.Append("k");
  writer.Finish(false);
  EXPECT_EQ(content, "head;" + std::string(100, 'k'));
  EXPECT_FALSE(writer.Failed());
}

// ---- The data file ---------------------------------------------------------------------------------

class RecoveryOfTheDataFile : public ::testing::TestWithParam<MemoUnits> {
protected:
  PathString File() const { return (dir_.Path() / "test.txt").native(); }
  std::filesystem::path Recovery() const { return dir_.Path() / ".test.txt.recovery"; }

  // A run that loads, makes edits, and ends without a close (its process killed).
  template <typename Edits>
  void RunAndDie(Edits edits) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      MemoDataFile file;
      StringMemo memo(u"Memo1\r\n", 0, GetParam());
      MemoFormat format;
      try {
        file.Load(memo, format, File());
      } catch (...) {
      }
      edits(memo);
      file.WaitForRecovery();
      ::_exit(file.Recording() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run did not record its edits";
  }
  // The next run: loads, closes with a save; returns what it loaded.
  std::u16string LoadSaveAndClose() {
    MemoDataFile file;
    StringMemo memo(u"Memo1\r\n", 0, GetParam());
    MemoFormat format;
    try {
      file.Load(memo, format, File());
    } catch (...) {
    }
    const std::u16string loaded = memo.Text();
    try {
      file.Save(memo, format, File());
    } catch (...) {
    }
    file.Close();
    return loaded;
  }

  TempDir dir_;
};

TEST_P(RecoveryOfTheDataFile, AKilledRunsEditsComeBackAndTheSavingCloseRemovesTheRecovery) {
  WriteBytes(dir_.Path() / "test.txt", "\xEF\xBB\xBFold\r\n");
  RunAndDie([](StringMemo& memo) {
    memo.Edit(0, 0, u"new ");
    memo.Edit(7, 0, u"!");
    memo.Edit(0, 1, u"N");
  });
  EXPECT_EQ(ReadBytes(dir_.Path() / "test.txt"), "\xEF\xBB\xBFold\r\n");
  EXPECT_EQ(LoadSaveAndClose(), u"New old!\r\n");
  EXPECT_EQ(ReadBytes(dir_.Path() / "test.txt"), "\xEF\xBB\xBFNew old!\r\n");
  EXPECT_FALSE(std::filesystem::exists(Recovery()));
  EXPECT_EQ(dir_.Names(), (std::set<std::string>{"test.txt"}));
}

TEST_P(RecoveryOfTheDataFile, ALargeMemoLogsOnlyItsEditsAndBuildsOnTheDataFile) {
  const std::string large(MemoDataFile::kCopyLimitBytes + 10, 'x');
  WriteBytes(dir_.Path() / "test.txt", "\xEF\xBB\xBF" + large);
  RunAndDie([](StringMemo& memo) {
    for (int i = 0; i < 10; ++i) memo.Edit(0, 0, u"k");
  });
  EXPECT_LT(std::filesystem::file_size(Recovery()), 64u * 1024) << "ten keys wrote more than their edits";
  const std::u16string loaded = LoadSaveAndClose();
  EXPECT_EQ(loaded.size(), large.size() + 10);
  EXPECT_EQ(loaded.substr(0, 11), u"kkkkkkkkkkx");
}

TEST_P(RecoveryOfTheDataFile, ADataFileChangedSinceIsKeptAsABackup) {
  WriteBytes(dir_.Path() / "test.txt", "\xEF\xBB\xBFold\r\n");
  RunAndDie([](StringMemo& memo) { memo.Edit(0, 0, u"new "); });
  WriteBytes(dir_.Path() / "test.txt", "changed by another program");
  EXPECT_EQ(LoadSaveAndClose(), u"new old\r\n");
  EXPECT_EQ(ReadBytes(dir_.Path() / "test.txt"), "\xEF\xBB\xBFnew old\r\n");
  EXPECT_EQ(dir_.Names().size(), 2u) << "test.txt and the backup of the changed file";
}

TEST_P(RecoveryOfTheDataFile, AGoneDataFileIsWrittenAnew) {
  RunAndDie([](StringMemo& memo) { memo.Edit(5, 0, u" kept"); });
  EXPECT_EQ(LoadSaveAndClose(), u"Memo1 kept\r\n");
  EXPECT_FALSE(std::filesystem::exists(Recovery()));
}

TEST_P(RecoveryOfTheDataFile, ADamagedTailIsDroppedAndKeptAsABackup) {
  WriteBytes(dir_.Path() / "test.txt", "\xEF\xBB\xBFold\r\n");
  RunAndDie([](StringMemo& memo) { memo.Edit(0, 0, u"new "); });
  std::string log = ReadBytes(Recovery());
  WriteBytes(Recovery(), log + "torn tail");
  EXPECT_EQ(LoadSaveAndClose(), u"new old\r\n");
  std::size_t backups = 0;
  for (const std::string& name : dir_.Names()) {
    if (name.rfind(".test.txt.recovery.", 0) == 0) {
      ++backups;
      EXPECT_EQ(ReadBytes(dir_.Path() / name), log + "torn tail");
    }
  }
  EXPECT_EQ(backups, 1u);
}

TEST_P(RecoveryOfTheDataFile, ASecondRunLeavesTheFirstOnesRecoveryAlone) {
  WriteBytes(dir_.Path() / "test.txt", "\xEF\xBB\xBFold\r\n");
  MemoDataFile first;
  StringMemo memo(u"Memo1\r\n", 0, GetParam());
  MemoFormat format;
  first.Load(memo, format, File());
  memo.Edit(0, 0, u"first ");
  first.WaitForRecovery();
  const std::string log = ReadBytes(Recovery());
  // The second run as another process: the lock belongs to the open file of the first.
  const pid_t child = ::fork();
  if (child == 0) {
    MemoDataFile second;
    StringMemo other(u"Memo1\r\n", 0, GetParam());
    MemoFormat otherFormat;
    second.Load(other, otherFormat, File());
    other.Edit(0, 0, u"second ");
    second.Close();
    ::_exit(!second.Recording() && other.Text() == u"second old\r\n" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second run recorded, or took the first's text";
  EXPECT_EQ(ReadBytes(Recovery()), log);
  first.Close();
}

// The data folder is made at the first close of a first run; the recovery makes it at the first edit.
TEST_P(RecoveryOfTheDataFile, AMissingDataFolderIsMadeAtTheFirstEdit) {
  const PathString file = (dir_.Path() / "noruteka" / "test.txt").native();
  MemoDataFile first;
  StringMemo memo(u"Memo1\r\n", 0, GetParam());
  MemoFormat format;
  EXPECT_THROW(first.Load(memo, format, file), EFOpenError);
  EXPECT_FALSE(first.Recording());
  memo.Edit(0, 0, u"first ");
  EXPECT_TRUE(first.Recording());
  first.WaitForRecovery();
  const auto read = ReadRecovery(ReadBytes(dir_.Path() / "noruteka" / ".test.txt.recovery"),
                                 [](const RecoveryHeader&) { return std::optional<std::string>(); });
  ASSERT_TRUE(read);
  const std::u16string text = u"first Memo1\r\n";
  const std::string units = GetParam() == MemoUnits::Utf8
                                ? StringMemo(text, 0, MemoUnits::Utf8).Utf8()
                                : std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size());
  EXPECT_EQ(Hex(read->Text), Hex(units));
  first.Close();
}

// A recovery file that cannot be made (here a folder stands in its place, which stops root too):
// the load, the edits and the save go on as without one.
TEST_P(RecoveryOfTheDataFile, ARecoveryFileThatCannotBeMadeChangesNothingElse) {
  WriteBytes(dir_.Path() / "test.txt", "\xEF\xBB\xBFold\r\n");
  std::filesystem::create_directory(Recovery());
  MemoDataFile file;
  StringMemo memo(u"Memo1\r\n", 0, GetParam());
  MemoFormat format;
  file.Load(memo, format, File());
  EXPECT_FALSE(file.Recording());
  EXPECT_EQ(memo.Text(), u"old\r\n");
  memo.Edit(0, 0, u"x");
  memo.Edit(1, 0, u"y");
  EXPECT_FALSE(file.Recording());
  file.Save(memo, format, File());
  file.Close();
  EXPECT_EQ(ReadBytes(dir_.Path() / "test.txt"), "\xEF\xBB\xBFxyold\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(Recovery()));
}

INSTANTIATE_TEST_SUITE_P(Units, RecoveryOfTheDataFile, ::testing::Values(MemoUnits::Utf8, MemoUnits::Utf16),
                         [](const auto& info) {
                           return std::string(info.param == MemoUnits::Utf8 ? "utf8" : "utf16");
                         });

}  // namespace
}  // namespace noruteka

// Faults of the data file, each checked on disk: refusals, locks, a full disk, kills mid-save, links, modes, backups.
#include "storage/memo_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/errors.h"
#include "storage/held_file_wait.h"
#include "storage_test_support.h"

namespace noruteka {
namespace {

using test::Hex;
using test::MemoFileState;
using test::ReadBytes;
using test::StringMemo;
using test::TempDir;
using test::WriteBytes;

using Names = std::set<std::string>;

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

MemoFileState StateWith(const char* codePage) {
  MemoFileState state;
  state.CodePage = AnsiCodePage::Named(codePage);
  return state;
}

// A forked child that holds an OFD lock on a file until this object goes away.
class LockHolder {
public:
  LockHolder(const std::string& path, short type) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
      struct flock lock {};
      lock.l_type = type;
      lock.l_whence = SEEK_SET;
      const char ok = (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0) ? 'y' : 'n';
      [[maybe_unused]] const ssize_t written = ::write(ready[1], &ok, 1);
      char byte;
      [[maybe_unused]] const ssize_t read = ::read(release[0], &byte, 1);  // until the parent closes it
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = 'n';
    [[maybe_unused]] const ssize_t read = ::read(ready[0], &ok, 1);
    ::close(ready[0]);
    locked_ = ok == 'y';
  }
  ~LockHolder() { Release(); }
  bool Locked() const { return locked_; }
  void Release() {
    if (pid_ <= 0) return;
    ::close(release_);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// ---- Refusals: the file on disk stays exactly as it was -----------------------------------

TEST(MemoFileFaults, ReadOnlyFileLoadsButIsNotSaved) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  WriteBytes(path, "old");
  ::chmod(path.c_str(), 0444);
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  ReadMemoFile(memo, state, path);
  EXPECT_EQ(memo.Text(), u"old");
  EXPECT_THROW(WriteMemoFile(StringMemo(u"new"), state, path), EFCreateError);
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(ModeOf(path), 0444u);
  EXPECT_EQ(dir.Names(), Names{"test.txt"});
}

TEST(MemoFileFaults, DirectoryNamedLikeTheFileIsNeitherLoadedNorReplaced) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  std::filesystem::create_directory(path);
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  EXPECT_THROW(ReadMemoFile(memo, state, path), EFOpenError);
  EXPECT_EQ(state.Encoding, std::nullopt);
  EXPECT_EQ(memo.Text(), u"Memo1\r\n");
  EXPECT_THROW(WriteMemoFile(memo, state, path), EFCreateError);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  EXPECT_TRUE(std::filesystem::is_empty(path));
  EXPECT_EQ(dir.Names(), Names{"test.txt"});
}

TEST(MemoFileFaults, MissingDirectory) {
  TempDir dir;
  const std::string path = dir / "missing/test.txt";
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  EXPECT_THROW(ReadMemoFile(memo, state, path), EFOpenError);
  EXPECT_THROW(WriteMemoFile(memo, state, path), EFCreateError);
  EXPECT_EQ(dir.Names(), Names{});
}

struct NoRightCase {
  const char* name;
  mode_t directoryMode;
  mode_t fileMode;
};

void PrintTo(const NoRightCase& c, std::ostream* os) { *os << c.name; }

class WithoutTheRightToWrite : public ::testing::TestWithParam<NoRightCase> {};

// The save runs as a user who may not write the directory, or may not write the file (while
// the directory would let a rename replace it): it fails and the file stays. As root, a forked
// child drops to the user "nobody" (65534) to be such a user.
TEST_P(WithoutTheRightToWrite, SaveFailsAndTheFileStays) {
  const NoRightCase& c = GetParam();
  const bool root = ::geteuid() == 0;
  if (!root && c.directoryMode == 0777) GTEST_SKIP() << "needs root to have a file of another user";
  TempDir dir;
  const std::string path = dir / "test.txt";
  WriteBytes(path, "old");
  ::chmod(path.c_str(), c.fileMode);
  ::chmod(dir.Path().c_str(), root ? c.directoryMode : 0555);
  const pid_t child = ::fork();
  if (child == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    int outcome = 1;
    try {
      MemoFileState state = StateWith("CP1252");
      WriteMemoFile(StringMemo(u"new"), state, path);
    } catch (const EFCreateError&) {
      outcome = 0;
    } catch (...) {
      outcome = 2;
    }
    ::_exit(outcome);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(dir.Path().c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "0: refused with EFCreateError, 1: saved, 2: another error, 3: setuid failed";
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(dir.Names(), Names{"test.txt"});
}

INSTANTIATE_TEST_SUITE_P(Rows, WithoutTheRightToWrite,
                         ::testing::Values(NoRightCase{"directory_not_writable", 0755, 0666},
                                           NoRightCase{"file_not_writable_by_user", 0777, 0644}),
                         [](const ::testing::TestParamInfo<NoRightCase>& info) {
                           return std::string(info.param.name);
                         });

struct LockCase {
  const char* name;
  short type;
  bool loads;
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class LockedByAnotherProcess : public ::testing::TestWithParam<LockCase> {};

// Reading is refused while another process writes the file; writing while anyone holds it: each
// once the holder has not let go for a while.
TEST_P(LockedByAnotherProcess, LoadAndSave) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  WriteBytes(path, "old");
  LockHolder holder(path, GetParam().type);
  ASSERT_TRUE(holder.Locked());
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  if (GetParam().loads) {
    ReadMemoFile(memo, state, path);
    EXPECT_EQ(memo.Text(), u"old");
  } else {
    EXPECT_THROW(ReadMemoFile(memo, state, path), EFOpenError);
    EXPECT_EQ(memo.Text(), u"Memo1\r\n");
    EXPECT_EQ(state.Encoding, std::nullopt);
  }
  EXPECT_THROW(WriteMemoFile(StringMemo(u"new"), state, path), EFCreateError);
  EXPECT_EQ(ReadBytes(path), "old");
  EXPECT_EQ(dir.Names(), Names{"test.txt"});
  holder.Release();
  WriteMemoFile(StringMemo(u"new"), state, path);
  EXPECT_EQ(ReadBytes(path), "new");
}

INSTANTIATE_TEST_SUITE_P(Rows, LockedByAnotherProcess,
                         ::testing::Values(LockCase{"write_lock", F_WRLCK, false},
                                           LockCase{"read_lock", F_RDLCK, true}),
                         [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// Another copy holds the file a moment (its save, its read): neither side fails nor takes
// something else meanwhile. The read gets what the save wrote.
TEST(HeldAMoment, TheReadWaitsForAnotherCopysSaveAndReadsWhatItWrote) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  WriteBytes(path, "old");
  LockHolder saving(path, F_WRLCK);
  ASSERT_TRUE(saving.Locked());
  const std::string temporary = dir / "test.txt.abcdef.tmp";
  WriteBytes(temporary, "new");
  std::thread save([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::filesystem::rename(temporary, path);
    saving.Release();
  });
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  EXPECT_NO_THROW(ReadMemoFile(memo, state, path));
  save.join();
  EXPECT_EQ(memo.Text(), u"new");
}

TEST(HeldAMoment, TheSaveWaitsForAnotherCopysRead) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  WriteBytes(path, "old");
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  ReadMemoFile(memo, state, path);
  LockHolder reading(path, F_RDLCK);
  ASSERT_TRUE(reading.Locked());
  std::thread read([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reading.Release();
  });
  EXPECT_NO_THROW(WriteMemoFile(StringMemo(u"new"), state, path));
  read.join();
  EXPECT_EQ(ReadBytes(path), "new");
  EXPECT_EQ(dir.Names(), Names{"test.txt"});
}

// How long a holder that never lets go is waited for: the quiet time, or the longest wait while
// it is seen at work; any other failure at once.
struct WaitCase {
  const char* name;
  fs::Fault fault;
  bool atWork;
  std::chrono::milliseconds atLeast;
  std::chrono::milliseconds below;
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class HeldForGood : public ::testing::TestWithParam<WaitCase> {};

TEST_P(HeldForGood, IsWaitedForItsTimeThenRefused) {
  const WaitCase& c = GetParam();
  const HeldFileWait wait{std::chrono::milliseconds(100), std::chrono::milliseconds(600)};
  int tries = 0;
  fs::Result result;
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<fs::File> file = OpenOnceNotHeld(
      [&](fs::Result& tried) {
        ++tries;
        tried = fs::Result{c.fault, 0};
        return std::unique_ptr<fs::File>();
      },
      result, [&] { return c.atWork; }, wait);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(result.Cause, c.fault);
  EXPECT_GE(waited, c.atLeast);
  EXPECT_LT(waited, c.below);
  if (c.fault == fs::Fault::Held) {
    EXPECT_GT(tries, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldForGood,
                         ::testing::Values(WaitCase{"quiet_holder", fs::Fault::Held, false,
                                                    std::chrono::milliseconds(100), std::chrono::milliseconds(600)},
                                           WaitCase{"holder_at_work", fs::Fault::Held, true,
                                                    std::chrono::milliseconds(600), std::chrono::milliseconds(5000)},
                                           WaitCase{"not_held_but_missing", fs::Fault::NotFound, true,
                                                    std::chrono::milliseconds(0), std::chrono::milliseconds(100)}),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST(MemoFileFaults, NonRegularFileIsNotWaitedFor) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  EXPECT_THROW(ReadMemoFile(memo, state, path), EFOpenError);
  EXPECT_THROW(WriteMemoFile(memo, state, path), EFCreateError);
}

// ---- A full disk ------------------------------------------------------------------------------

class SmallTmpfs {
public:
  explicit SmallTmpfs(const std::string& where) : where_(where) {
    std::filesystem::create_directory(where);
    if (::mount("tmpfs", where.c_str(), "tmpfs", 0, "size=256k") == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

private:
  std::string where_;
  bool mounted_ = false;
  std::string error_;
};

TEST(MemoFileFaults, FullDiskKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string mount = dir / "small";
  SmallTmpfs tmpfs(mount);
  if (!tmpfs.Mounted())
    GTEST_SKIP() << "cannot mount a 256 KiB tmpfs here (" << tmpfs.Error() << "); full disk untested";
  const std::string path = mount + "/test.txt";
  WriteBytes(path, "old text");
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  ReadMemoFile(memo, state, path);
  // The new text does not fit.
  EXPECT_THROW(WriteMemoFile(StringMemo(std::u16string(400 * 1024, u'x')), state, path), EWriteError);
  EXPECT_EQ(ReadBytes(path), "old text");
  EXPECT_EQ(test::Names(mount), Names{"test.txt"});
  // A backup that does not fit stops the save before the file is touched.
  WriteBytes(path, std::string(100 * 1024, 'o'));  // changed on disk: needs a backup
  WriteBytes(mount + "/filler", std::string(120 * 1024, 'f'));
  EXPECT_THROW(WriteMemoFile(StringMemo(u"small"), state, path), EWriteError);
  EXPECT_EQ(ReadBytes(path), std::string(100 * 1024, 'o'));
  EXPECT_EQ(test::Names(mount), (Names{"filler", "test.txt"}));
}

// ---- Killed in the middle of saving -------------------------------------------------------------

TEST(MemoFileFaults, SaveKilledAtRandomPointsLeavesOldOrNewBytes) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  std::u16string textA;
  std::u16string textB;
  for (int i = 0; i < 20000; ++i) {
    textA += u"line A \u3042 " + std::u16string(40, u'a') + u"\r\n";
    textB += u"line B " + std::u16string(50, u'b') + u"\r\n";
  }
  std::string bytesA;
  std::string bytesB;
  {
    MemoFileState state = StateWith("CP1252");
    state.Encoding = TextEncoding::Utf8;
    WriteMemoFile(StringMemo(textB), state, path);
    bytesB = ReadBytes(path);
    WriteMemoFile(StringMemo(textA), state, path);
    bytesA = ReadBytes(path);
  }
  std::mt19937 random(4242);
  int interrupted = 0;
  for (int round = 0; round < 30; ++round) {
    int loaded[2];
    ASSERT_EQ(::pipe(loaded), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        StringMemo memo;
        MemoFileState state = StateWith("CP1252");
        ReadMemoFile(memo, state, path);
        [[maybe_unused]] const ssize_t written = ::write(loaded[1], "y", 1);
        for (int i = 0;; ++i) WriteMemoFile(StringMemo(i % 2 == 0 ? textB : textA), state, path);
      } catch (...) {
      }
      ::_exit(1);
    }
    // Once the child has loaded, every moment of its saves is a candidate.
    ::close(loaded[1]);
    char byte;
    ASSERT_EQ(::read(loaded[0], &byte, 1), 1) << "the saving child could not load the file";
    ::close(loaded[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 100000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";
    const std::string onDisk = ReadBytes(path);
    ASSERT_TRUE(onDisk == bytesA || onDisk == bytesB)
        << "round " << round << ": " << onDisk.size() << " bytes, neither the old nor the new text";
    // A kill can leave the temporary file of the save it interrupted (the next save removes
    // it); nothing else appears, and no backup: each child loaded the file faithfully.
    for (const std::string& name : dir.Names()) {
      if (name == "test.txt") continue;
      ASSERT_TRUE(std::regex_match(name, std::regex(R"(test\.txt\.\w{6}\.tmp)"))) << name;
      ++interrupted;
    }
  }
  std::cout << interrupted << " temporary files of interrupted saves seen after 30 kills\n";
  MemoFileState state = StateWith("CP1252");
  StringMemo memo;
  ReadMemoFile(memo, state, path);
  WriteMemoFile(memo, state, path);
  EXPECT_EQ(dir.Names(), Names{"test.txt"});
}

TEST(MemoFileFaults, TemporaryFileOfASaveInProgressIsNotRemoved) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  WriteBytes(path, "old");
  WriteBytes(dir / "test.txt.abc123.tmp", "abandoned");
  WriteBytes(dir / "test.txt.def456.tmp", "in use");
  WriteBytes(dir / "other.txt.ghi789.tmp", "not ours");
  LockHolder inUse(dir / "test.txt.def456.tmp", F_WRLCK);
  ASSERT_TRUE(inUse.Locked());
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  ReadMemoFile(memo, state, path);
  WriteMemoFile(memo, state, path);
  EXPECT_EQ(dir.Names(), (Names{"other.txt.ghi789.tmp", "test.txt", "test.txt.def456.tmp"}));
}

// ---- Symbolic links and permission bits -----------------------------------------------------------

struct LinkCase {
  const char* name;
  const char* linkTo;    // what test.txt points to
  const char* realFile;  // the file that holds the text, relative to the directory
  bool realFileExists;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class SymbolicLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(SymbolicLink, TheLinkStaysAndItsFileIsReplaced) {
  const LinkCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir / "data");
  const std::string path = dir / "test.txt";
  std::string linkTo = c.linkTo;
  if (linkTo.starts_with("ABS/")) linkTo = dir / linkTo.substr(4);
  ASSERT_EQ(::symlink(linkTo.c_str(), path.c_str()), 0);
  if (std::string(c.name) == "link_to_link") {
    ASSERT_EQ(::symlink("real.txt", (dir / "data/link.txt").c_str()), 0);
  }
  const std::string real = dir / c.realFile;
  if (c.realFileExists) {
    WriteBytes(real, "old");
    ::chmod(real.c_str(), 0640);
  }
  StringMemo memo;
  MemoFileState state = StateWith("CP1252");
  if (c.realFileExists) ReadMemoFile(memo, state, path);
  WriteMemoFile(StringMemo(u"new"), state, path);
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(std::filesystem::read_symlink(path).string(), linkTo);
  EXPECT_EQ(ReadBytes(real), "new");
  if (c.realFileExists) {
    EXPECT_EQ(ModeOf(real), 0640u);
  }
  EXPECT_EQ(dir.Names(), (Names{"data", "test.txt"}));
  EXPECT_EQ(test::Names(dir / "data").count("real.txt"), 1u);
  EXPECT_EQ(test::Names(dir / "data").size(), std::string(c.name) == "link_to_link" ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, SymbolicLink,
                         ::testing::Values(LinkCase{"relative", "data/real.txt", "data/real.txt", true},
                                           LinkCase{"absolute", "ABS/data/real.txt", "data/real.txt", true},
                                           LinkCase{"dangling", "data/real.txt", "data/real.txt", false},
                                           LinkCase{"link_to_link", "data/link.txt", "data/real.txt", true}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST(MemoFileFaults, PermissionBitsAreKept) {
  for (const mode_t mode : {0600u, 0640u, 0604u, 0664u, 0755u}) {
    TempDir dir;
    const std::string path = dir / "test.txt";
    WriteBytes(path, "old");
    ::chmod(path.c_str(), mode);
    StringMemo memo;
    MemoFileState state = StateWith("CP1252");
    ReadMemoFile(memo, state, path);
    WriteMemoFile(StringMemo(u"new"), state, path);
    EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    EXPECT_EQ(ReadBytes(path), "new");
  }
  // A new file gets the usual bits of a new file: 0666 less the umask.
  for (const mode_t mask : {022u, 077u}) {
    TempDir dir;
    const mode_t saved = ::umask(mask);
    MemoFileState state = StateWith("CP1252");
    WriteMemoFile(StringMemo(u"new"), state, dir / "test.txt");
    ::umask(saved);
    EXPECT_EQ(ModeOf(dir / "test.txt"), 0666u & ~mask);
  }
}

// ---- Backups ------------------------------------------------------------------------------------------

enum class Meddling {
  None,
  WriteAfterLoad,     // another program writes the file between load and save
  LockDuringLoad,     // another process writes the file (holds a write lock) while it is loaded
  WriteAfterOwnSave,  // this run saves once, then another program writes the file
  MemoRefuses,        // the memo cannot take the text
};

struct BackupCase {
  const char* name;
  const char* codePage;
  std::optional<std::string> file;  // at start; empty: no file
  Meddling meddling;
  std::optional<std::string> backup;  // the one backup expected, or none
};

void PrintTo(const BackupCase& c, std::ostream* os) { *os << c.name; }

class Backup : public ::testing::TestWithParam<BackupCase> {};

TEST_P(Backup, MadeExactlyWhenBytesOnDiskAreNotWhatTheMemoStandsFor) {
  const BackupCase& c = GetParam();
  for (const test::PieceWay& way : test::kPieceWays) {
    SCOPED_TRACE(way.name);
    TempDir dir;
    const std::string path = dir / "test.txt";
    if (c.file) {
      WriteBytes(path, *c.file);
      ::chmod(path.c_str(), 0640);
    }
    StringMemo memo(u"Memo1\r\n", way.memoUnits, way.units);
    MemoFileState state = StateWith(c.codePage);
    // A file that never opens is read in no pieces, and each try waits the quiet time out.
    if (c.meddling == Meddling::LockDuringLoad && &way != &test::kPieceWays[0]) continue;
    {
      std::optional<LockHolder> holder;
      if (c.meddling == Meddling::LockDuringLoad) holder.emplace(path, F_WRLCK);
      memo.Refuse(c.meddling == Meddling::MemoRefuses);
      try {
        ReadMemoFile(memo, state, path, way.readBytes);
      } catch (const Exception&) {
      }
    }
    if (c.meddling == Meddling::WriteAfterLoad) WriteBytes(path, "written by another program");
    if (c.meddling == Meddling::WriteAfterOwnSave) {
      WriteMemoFile(StringMemo(u"first save"), state, path);
      EXPECT_EQ(dir.Names(), Names{"test.txt"}) << "the first save made a backup";
      WriteBytes(path, "written by another program");
    }
    const mode_t modeBefore = std::filesystem::exists(path) ? ModeOf(path) : 0;
    WriteMemoFile(StringMemo(u"saved", way.memoUnits, way.units), state, path);
    WriteMemoFile(StringMemo(u"saved again"), state, path);  // the run's own second save never backs up
    StringMemo reread;
    MemoFileState rereadState = StateWith(c.codePage);
    ReadMemoFile(reread, rereadState, path);
    EXPECT_EQ(reread.Text(), u"saved again");
    std::vector<std::string> backups;
    for (const std::string& name : dir.Names()) {
      if (name == "test.txt") continue;
      EXPECT_TRUE(std::regex_match(name, std::regex(R"(test\.txt\.\d{8}-\d{6}\.bak)"))) << name;
      backups.push_back(name);
    }
    if (!c.backup) {
      EXPECT_TRUE(backups.empty()) << backups.front();
      continue;
    }
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(Hex(ReadBytes(dir / backups.front())), Hex(*c.backup));
    EXPECT_EQ(ModeOf(dir / backups.front()), modeBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Backup,
    ::testing::Values(
        BackupCase{"faithful_and_unchanged", "CP1252", "abc", Meddling::None, std::nullopt},
        BackupCase{"line_breaks_made_crlf_are_no_loss", "CP1252", "a\nb\rc", Meddling::None, std::nullopt},
        BackupCase{"utf16_faithful", "CP1252",
                   std::string("\xFF\xFE"
                               "a\0",
                               4),
                   Meddling::None, std::nullopt},
        BackupCase{"no_file", "CP1252", std::nullopt, Meddling::None, std::nullopt},
        BackupCase{"created_after_a_failed_load", "CP1252", std::nullopt, Meddling::WriteAfterLoad,
                   "written by another program"},
        BackupCase{"changed_since_load", "CP1252", "abc", Meddling::WriteAfterLoad, "written by another program"},
        BackupCase{"changed_since_own_save", "CP1252", "abc", Meddling::WriteAfterOwnSave,
                   "written by another program"},
        BackupCase{"held_by_another_process_at_load", "CP1252", "abc", Meddling::LockDuringLoad, "abc"},
        BackupCase{"decoding_failed", "CP1252", "\xEF\xBB\xBF\xFF", Meddling::None, "\xEF\xBB\xBF\xFF"},
        BackupCase{"utf16_one_byte", "CP1252",
                   "\xFF\xFE"
                   "a",
                   Meddling::None,
                   "\xFF\xFE"
                   "a"},
        BackupCase{"utf16_odd_byte_dropped", "CP1252",
                   std::string("\xFF\xFE"
                               "a\0b",
                               5),
                   Meddling::None,
                   std::string("\xFF\xFE"
                               "a\0b",
                               5)},
        BackupCase{"byte_without_character", "CP1252", "a\x81", Meddling::None, "a\x81"},
        BackupCase{"utf8_code_page_ill_formed", "UTF-8", "a\xC0", Meddling::None, "a\xC0"},
        BackupCase{"nul_replaced", "CP1252", std::string("a\0b", 3), Meddling::None, std::string("a\0b", 3)},
        BackupCase{"memo_refused_the_text", "CP1252", "abc", Meddling::MemoRefuses, "abc"}),
    [](const ::testing::TestParamInfo<BackupCase>& info) { return std::string(info.param.name); });

// ---- Another program's change told by the file's identity, size and time ----------------------------

enum class Change {
  None,
  RewrittenSameSize,          // rewritten in place, its bytes changed, its size kept: a new time
  RewrittenSameBytes,         // rewritten in place with the very same bytes: a new time
  RewrittenKeepingItsTime,    // rewritten in place, size kept, its time set back as it was
  ReplacedKeepingSizeAndTime  // another file renamed over it, of the same size and time
};

struct TimeCase {
  const char* name;
  // The file's time when loaded: set an hour back (with or without a part of a second), or as it
  // was just written, within the clock tick of the load.
  enum { HourBackFine, HourBackWholeSecond, JustWritten } age;
  Change change;
  bool backup;
};

void SetModified(const std::string& path, const timespec& when) {
  const timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec ModifiedOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mtim;
}

// A file unchanged since its load is answered by its status without a read; any other file, and
// any file whose time could not tell, is hashed: a change is never missed for the time alone, and a
// file rewritten with its own bytes still needs no backup.
TEST(MemoFileFaults, AChangeByAnotherProgramIsToldByTheFileOrByItsBytes) {
  const TimeCase cases[] = {
      {"unchanged, an hour old", TimeCase::HourBackFine, Change::None, false},
      {"rewritten, same size, an hour old", TimeCase::HourBackFine, Change::RewrittenSameSize, true},
      {"rewritten with its own bytes", TimeCase::HourBackFine, Change::RewrittenSameBytes, false},
      {"replaced by a file of its size and time", TimeCase::HourBackFine, Change::ReplacedKeepingSizeAndTime, true},
      {"changed within the tick of the load", TimeCase::JustWritten, Change::RewrittenKeepingItsTime, true},
      {"unchanged within the tick of the load", TimeCase::JustWritten, Change::None, false},
      {"whole-second times, changed keeping its time", TimeCase::HourBackWholeSecond, Change::RewrittenKeepingItsTime,
       true},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "test.txt";
    WriteBytes(path, "the note as loaded");
    if (c.age != TimeCase::JustWritten) {
      timespec when{};
      ::clock_gettime(CLOCK_REALTIME, &when);
      when.tv_sec -= 3600;
      when.tv_nsec = c.age == TimeCase::HourBackFine ? 123456789 : 0;
      SetModified(path, when);
    }
    StringMemo memo;
    MemoFileState state = StateWith("CP1252");
    ReadMemoFile(memo, state, path);
    const timespec loaded = ModifiedOf(path);
    switch (c.change) {
      case Change::None: break;
      case Change::RewrittenSameSize: WriteBytes(path, "THE NOTE AS LOADED"); break;
      case Change::RewrittenSameBytes: WriteBytes(path, "the note as loaded"); break;
      case Change::RewrittenKeepingItsTime:
        WriteBytes(path, "THE NOTE AS LOADED");
        SetModified(path, loaded);
        break;
      case Change::ReplacedKeepingSizeAndTime:
        WriteBytes(dir / "other", "THE NOTE AS LOADED");
        SetModified(dir / "other", loaded);
        ASSERT_EQ(::rename((dir / "other").c_str(), path.c_str()), 0);
        break;
    }
    const std::string onDisk = ReadBytes(path);
    WriteMemoFile(StringMemo(u"saved"), state, path);
    std::vector<std::string> backups;
    for (const std::string& name : dir.Names()) {
      if (name != "test.txt") backups.push_back(name);
    }
    if (!c.backup) {
      EXPECT_TRUE(backups.empty()) << backups.front();
      continue;
    }
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadBytes(dir / backups.front()), onDisk);
  }
}

TEST(MemoFileFaults, TheFileSystemsClockIsTheClockOfItsFileTimes) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  const std::int64_t before = fs::NativeFileSystem().Now();
  WriteBytes(path, "now");
  const std::int64_t modified = fs::NativeFileSystem().Status(path).Modified;
  const std::int64_t after = fs::NativeFileSystem().Now();
  // The kernel stamps a file from its coarse clock, which may lag the fine one by a tick.
  EXPECT_GE(modified, before - 100000000);
  EXPECT_LE(modified, after);
  EXPECT_FALSE(FileStatusTellsChanges(fs::NativeFileSystem().Status(path), after));
}

std::string Stamp(std::time_t when) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&when));
  return stamp;
}

TEST(MemoFileFaults, BackupsNeverOverwriteEarlierOnes) {
  TempDir dir;
  const std::string path = dir / "test.txt";
  // Earlier backups under the names this second and the next would take.
  const std::time_t now = std::time(nullptr);
  const Names earlier = {"test.txt." + Stamp(now) + ".bak", "test.txt." + Stamp(now + 1) + ".bak"};
  for (const std::string& name : earlier) WriteBytes(dir / name, "earlier");
  MemoFileState state = StateWith("CP1252");
  for (const std::string content : {"one", "two", "three"}) {
    WriteBytes(path, content);  // changed on disk each time
    WriteMemoFile(StringMemo(u"memo"), state, path);
  }
  for (const std::string& name : earlier) EXPECT_EQ(ReadBytes(dir / name), "earlier");
  Names contents;
  for (const std::string& name : dir.Names()) {
    if (name == "test.txt" || earlier.count(name) != 0) continue;
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(test\.txt\.\d{8}-\d{6}(-\d+)?\.bak)"))) << name;
    contents.insert(ReadBytes(dir / name));
  }
  EXPECT_EQ(contents, (Names{"one", "two", "three"}));
}

}  // namespace
}  // namespace noruteka

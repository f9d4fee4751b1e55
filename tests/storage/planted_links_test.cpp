// Links planted in the memo's folder: whatever name another user (or the user) plants as a symbolic link, the
// program never reads, writes or makes a file through it, yet starts, records its edits, brings them back and saves.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/memo_data_file.h"
#include "storage_test_support.h"

namespace noruteka {
namespace {

namespace stdfs = std::filesystem;
using test::ReadBytes;
using test::StringMemo;
using test::WriteBytes;

constexpr uid_t kNobody = 65534;
const std::string kSecret = "secret data of someone\n";

// What a row plants: a name in the memo's folder, a link there to an existing private file of the
// user's or to a path where nothing is, made by another user or by the user.
struct Planted {
  const char* Row;
  std::string Name;  // "{now}" stands for the stamps of the next seconds: a backup's name
  bool ToExisting;
  bool ByAnotherUser;
  mode_t FolderMode;
};
void PrintTo(const Planted& row, std::ostream* out) { *out << row.Row; }

class PlantedLinks : public ::testing::TestWithParam<Planted> {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's links needs root; not run here";
    memo_ = dir_.Path() / "memo";
    stdfs::create_directory(memo_);
    ::chmod(memo_.c_str(), GetParam().FolderMode);
    stdfs::create_directory(dir_.Path() / "private");
    ::chmod((dir_.Path() / "private").c_str(), 0700);
    WriteBytes(Secret(), kSecret);
    ::chmod(Secret().c_str(), 0600);
    planted_ = PlantedNames();
    for (const std::string& name : planted_) {
      const std::string link = memo_ / name;
      ASSERT_EQ(::symlink(Target().c_str(), link.c_str()), 0) << link;
      if (GetParam().ByAnotherUser) {
        ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
      }
    }
  }

  stdfs::path Secret() const { return dir_.Path() / "private/secret"; }
  stdfs::path Nowhere() const { return dir_.Path() / "private/made-through-a-link"; }
  stdfs::path Target() const { return GetParam().ToExisting ? Secret() : Nowhere(); }
  PathString DataFile() const { return (memo_ / "test.txt").native(); }

  // The planted names: a backup's name for each of the next two minutes' seconds.
  std::vector<std::string> PlantedNames() const {
    const std::string& name = GetParam().Name;
    const std::size_t now = name.find("{now}");
    if (now == std::string::npos) return {name};
    std::vector<std::string> names;
    const std::time_t start = std::time(nullptr);
    for (std::time_t second = start; second < start + 120; ++second) {
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&second));
      names.push_back(name.substr(0, now) + stamp + name.substr(now + 5));
    }
    return names;
  }

  // A run that loads, types, waits until its log holds the key, and dies without a close.
  void RunAndDie() {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      MemoDataFile file;
      StringMemo memo(u"Memo1\r\n", 0, MemoUnits::Utf8);
      MemoFormat format;
      try {
        file.Load(memo, format, DataFile());
      } catch (...) {
      }
      memo.Edit(0, 0, u"typed ");
      // Dies once a log of its own (a regular file) holds the key.
      for (int wait = 0; wait < 5000; ++wait) {
        for (const auto& entry : stdfs::directory_iterator(memo_)) {
          const std::string name = entry.path().filename().string();
          if (name.starts_with(".test.txt.recovery") && !name.ends_with(".lock") && !name.ends_with(".base") &&
              !name.ends_with(".tmp") && entry.is_regular_file() && !entry.is_symlink() &&
              ReadBytes(entry.path()).find("typed") != std::string::npos) {
            ::_exit(0);
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run recorded nothing";
  }

  // The next run: what it shows; then its save and close.
  std::u16string LoadSaveAndClose() {
    MemoDataFile file;
    StringMemo memo(u"Memo1\r\n", 0, MemoUnits::Utf8);
    MemoFormat format;
    try {
      file.Load(memo, format, DataFile());
    } catch (...) {
    }
    const std::u16string shown = memo.Text();
    try {
      file.Save(memo, format, DataFile());
    } catch (...) {
      ADD_FAILURE() << "the save failed";
    }
    file.Close();
    return shown;
  }

  test::TempDir dir_;
  stdfs::path memo_;
  std::vector<std::string> planted_;
};

TEST_P(PlantedLinks, NothingIsReadWrittenOrMadeThroughTheLinkAndTheMemoIsKept) {
  const bool dataFileLink = GetParam().Name == "test.txt";
  if (!dataFileLink)
    WriteBytes(memo_ / "test.txt",
               "\xEF\xBB\xBF"
               "notes\r\n");
  RunAndDie();
  const std::u16string shown = LoadSaveAndClose();
  const std::u16string before = dataFileLink ? u"Memo1\r\n" : u"notes\r\n";
  EXPECT_EQ(shown, u"typed " + before) << "the killed run's key did not come back";

  EXPECT_EQ(ReadBytes(Secret()), kSecret) << "the link's target was written";
  struct stat status {};
  ASSERT_EQ(::stat(Secret().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_FALSE(stdfs::exists(Nowhere())) << "a file was made where the link points";
  for (const auto& entry : stdfs::directory_iterator(memo_)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    EXPECT_EQ(ReadBytes(entry.path()).find("secret data"), std::string::npos)
        << entry.path().filename() << " holds the link's target";
  }
  // The memo is saved in a file of its own: another user's link at test.txt gives way to it.
  const stdfs::path saved = memo_ / "test.txt";
  EXPECT_FALSE(stdfs::is_symlink(saved));
  EXPECT_EQ(ReadBytes(saved),
            "\xEF\xBB\xBF"
            "typed " +
                std::string(dataFileLink ? "Memo1\r\n" : "notes\r\n"));
  // The planted names other than test.txt are where they were, untouched.
  if (!dataFileLink) {
    for (const std::string& name : planted_) {
      EXPECT_TRUE(stdfs::is_symlink(memo_ / name)) << name;
      EXPECT_EQ(stdfs::read_symlink(memo_ / name), Target()) << name;
    }
  }
}

std::vector<Planted> Rows() {
  std::vector<Planted> rows;
  const struct {
    const char* name;
    const char* file;
  } names[] = {{"log", ".test.txt.recovery"},
               {"lock", ".test.txt.recovery.lock"},
               {"base", ".test.txt.recovery.base"},
               {"second_log", ".test.txt.recovery-2"},
               {"log_backup", ".test.txt.recovery.{now}.bak"},
               {"data_file_backup", "test.txt.{now}.bak"},
               {"data_file", "test.txt"}};
  const struct {
    const char* name;
    bool anotherUser;
    mode_t mode;
  } planters[] = {{"another_user_0777", true, 0777}, {"another_user_1777", true, 01777}, {"the_user", false, 0700}};
  static std::vector<std::string> labels;
  for (const auto& name : names) {
    for (const auto& planter : planters) {
      // The user's own link at test.txt is followed: its own row below.
      if (!planter.anotherUser && std::string(name.file) == "test.txt") continue;
      for (const bool existing : {true, false}) {
        labels.push_back(std::string(name.name) + "_by_" + planter.name + (existing ? "_to_a_file" : "_to_nowhere"));
        rows.push_back({labels.back().c_str(), name.file, existing, planter.anotherUser, planter.mode});
      }
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Names, PlantedLinks, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.Row); });

// The user's own link at test.txt stays a link, and the file it points to is the memo.
TEST(UsersOwnLink, TheMemoIsReadAndSavedThroughIt) {
  test::TempDir dir;
  stdfs::create_directory(dir.Path() / "memo");
  WriteBytes(dir.Path() / "notes.txt",
             "\xEF\xBB\xBF"
             "mine\r\n");
  ASSERT_EQ(::symlink((dir.Path() / "notes.txt").c_str(), (dir.Path() / "memo/test.txt").c_str()), 0);
  const PathString dataFile = (dir.Path() / "memo/test.txt").native();
  {
    MemoDataFile file;
    StringMemo memo(u"Memo1\r\n", 0, MemoUnits::Utf8);
    MemoFormat format;
    file.Load(memo, format, dataFile);
    EXPECT_EQ(memo.Text(), u"mine\r\n");
    memo.Edit(0, 0, u"still ");
    file.Save(memo, format, dataFile);
    file.Close();
  }
  EXPECT_TRUE(stdfs::is_symlink(dir.Path() / "memo/test.txt"));
  EXPECT_EQ(ReadBytes(dir.Path() / "notes.txt"),
            "\xEF\xBB\xBF"
            "still mine\r\n");
  EXPECT_EQ(test::Names(dir.Path() / "memo"), (std::set<std::string>{"test.txt"}));
}

}  // namespace
}  // namespace noruteka

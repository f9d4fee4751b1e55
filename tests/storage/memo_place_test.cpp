// The memo's place: beside the executable when its folder is the user's, else the user's data folder.
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/memo_file.h"
#include "storage/memo_place.h"
#include "storage_test_support.h"

namespace noruteka {
namespace {

using test::MemoFileState;
using test::Names;
using test::TempDir;

constexpr uid_t kNobody = 65534;

// ---- The choice, from given facts ------------------------------------------------------------

struct ChoiceCase {
  const char* name;
  MemoPlaceFacts facts;
  const char* memoFile;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class MemoPlaceChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MemoPlaceChoice, PicksTheFile) { EXPECT_EQ(ChooseMemoFilePath(GetParam().facts), GetParam().memoFile); }

constexpr const char* kBeside = "/usr/local/bin/test.txt";

INSTANTIATE_TEST_SUITE_P(
    Rows, MemoPlaceChoice,
    ::testing::Values(
        // The portable layout wins whatever the environment says.
        ChoiceCase{"folder_is_the_users", {kBeside, true, "/x/data", "/home/u", "/home/pw"}, kBeside},
        ChoiceCase{"xdg_data_home", {kBeside, false, "/x/data", "/home/u", "/home/pw"}, "/x/data/noruteka/test.txt"},
        ChoiceCase{"xdg_data_home_with_a_final_slash",
                   {kBeside, false, "/x/data/", "/home/u", ""},
                   "/x/data/noruteka/test.txt"},
        ChoiceCase{"xdg_data_home_unset",
                   {kBeside, false, "", "/home/u", "/home/pw"},
                   "/home/u/.local/share/noruteka/test.txt"},
        ChoiceCase{"xdg_data_home_relative",
                   {kBeside, false, "data", "/home/u", "/home/pw"},
                   "/home/u/.local/share/noruteka/test.txt"},
        ChoiceCase{"home_unset_takes_the_passwd_entry",
                   {kBeside, false, "", "", "/home/pw"},
                   "/home/pw/.local/share/noruteka/test.txt"},
        ChoiceCase{"home_relative_takes_the_passwd_entry",
                   {kBeside, false, "rel", "home", "/home/pw"},
                   "/home/pw/.local/share/noruteka/test.txt"},
        // Nowhere else to go: the save fails there as it always did.
        ChoiceCase{"no_home_at_all", {kBeside, false, "", "", ""}, kBeside}));

// ---- The choice on this system, as another user ----------------------------------------------

// Runs job in a forked child as the user "nobody" (or as root when told) and returns what it wrote.
std::string AsUser(uid_t user, const std::function<std::string()>& job) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(3);
    const std::string out = job();
    if (::write(fds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) ::_exit(2);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
  return out;
}

// An executable's folder (owned by root or by nobody, with a mode) and a home for nobody.
class MemoPlaceOnThisSystem : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to be another user";
    ::chmod(dir_.Path().c_str(), 0755);
    std::filesystem::create_directory(dir_.Path() / "home");
    ASSERT_EQ(::chown((dir_ / "home").c_str(), kNobody, kNobody), 0);
    std::filesystem::create_directory(dir_.Path() / "bin");
  }
  // The memo's path for an executable in bin/, as the user, with these two variables.
  std::string PathFor(uid_t user, const std::string& xdgDataHome, const std::string& home) {
    const std::string exe = dir_ / "bin/noruteka";
    return AsUser(user, [&] {
      xdgDataHome.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", xdgDataHome.c_str(), 1);
      home.empty() ? ::unsetenv("HOME") : ::setenv("HOME", home.c_str(), 1);
      return MemoFilePathFor(exe);
    });
  }
  std::string Home() const { return dir_ / "home"; }
  std::string Beside() const { return dir_ / "bin/test.txt"; }
  std::string Bin() const { return dir_ / "bin"; }

  TempDir dir_;
};

TEST_F(MemoPlaceOnThisSystem, AFolderOnlyRootMayWriteSendsTheMemoToTheDataHome) {
  EXPECT_EQ(PathFor(kNobody, "", Home()), Home() + "/.local/share/noruteka/test.txt");
  EXPECT_EQ(PathFor(kNobody, Home() + "/data", Home()), Home() + "/data/noruteka/test.txt");
  EXPECT_EQ(PathFor(kNobody, "relative", Home()), Home() + "/.local/share/noruteka/test.txt");
  // No HOME: the passwd entry's home (nobody's is /nonexistent on Debian).
  EXPECT_EQ(PathFor(kNobody, "", ""), AsUser(kNobody, [] { return std::string(::getpwuid(kNobody)->pw_dir); }) +
                                          "/.local/share/noruteka/test.txt");
  // Root may write there: the portable layout, as every existing install has it.
  EXPECT_EQ(PathFor(0, "", Home()), Beside());
}

TEST_F(MemoPlaceOnThisSystem, AFolderTheUserMayWriteKeepsTheMemoBesideTheExecutable) {
  ASSERT_EQ(::chown(Bin().c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(PathFor(kNobody, "", Home()), Beside());
  // Writable by the group only, and nobody is not in it: not the user's.
  ASSERT_EQ(::chown(Bin().c_str(), 0, 0), 0);
  ::chmod(Bin().c_str(), 0775);
  EXPECT_EQ(PathFor(kNobody, "", Home()), Home() + "/.local/share/noruteka/test.txt");
}

// A sticky folder anyone may write (/tmp): a test.txt of another user there cannot be replaced.
TEST_F(MemoPlaceOnThisSystem, AStickyFolderIsTheUsersUnlessAnotherUserOwnsTheMemo) {
  ::chmod(Bin().c_str(), 01777);
  EXPECT_EQ(PathFor(kNobody, "", Home()), Beside());
  test::WriteBytes(Beside(), "root's notes");
  EXPECT_EQ(PathFor(kNobody, "", Home()), Home() + "/.local/share/noruteka/test.txt");
  ASSERT_EQ(::chown(Beside().c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(PathFor(kNobody, "", Home()), Beside());
}

// ---- The folder, made at the first save ------------------------------------------------------

TEST(MakeMemoFolder, MakesTheParentsWithTheNormalModeAndTheFolderPrivate) {
  TempDir dir;
  const std::string memo = dir / "home/.local/share/noruteka/test.txt";
  const mode_t oldMask = ::umask(022);
  MakeMemoFolder(memo);
  ::umask(oldMask);
  auto mode = [&](const char* sub) { return std::filesystem::status(dir / sub).permissions(); };
  using std::filesystem::perms;
  EXPECT_EQ(mode("home"),
            perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
  EXPECT_EQ(mode("home/.local/share"), mode("home"));
  EXPECT_EQ(mode("home/.local/share/noruteka"), perms::owner_all);
  // The save that follows writes there as anywhere else.
  MemoFileState state;
  SaveMemo(test::StringMemo(u"note"), state, memo);
  EXPECT_EQ(Names(dir / "home/.local/share/noruteka"), std::set<std::string>{"test.txt"});
}

TEST(MakeMemoFolder, LeavesAFolderThatExistsAsItIs) {
  TempDir dir;
  std::filesystem::create_directory(dir / "shared");
  ::chmod((dir / "shared").c_str(), 0775);
  MakeMemoFolder(dir / "shared/test.txt");
  EXPECT_EQ(std::filesystem::status(dir / "shared").permissions(),
            std::filesystem::perms::owner_all | std::filesystem::perms::group_all |
                std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"shared"});
}

}  // namespace
}  // namespace noruteka

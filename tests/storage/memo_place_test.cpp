// The memo's path: the rule beside the executable, and the user's data folder when that folder is not theirs.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/executable_path.h"
#include "stick_mount.h"
#include "storage/memo_file.h"
#include "storage/memo_place.h"
#include "storage_test_support.h"

namespace noruteka {
namespace {

using test::MemoFileState;
using test::Names;
using test::TempDir;

constexpr uid_t kNobody = 65534;

// ---- The path rule ---------------------------------------------------------------------------

struct PathCase {
  const char* exe;
  const char* memoFile;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.exe; }

class WindowsPathRule : public ::testing::TestWithParam<PathCase> {};
class PosixPathRule : public ::testing::TestWithParam<PathCase> {};

TEST_P(WindowsPathRule, MemoFilePath) {
  EXPECT_EQ(BuildMemoFilePathWindowsRule(PathFromAscii(GetParam().exe)), PathFromAscii(GetParam().memoFile));
}

TEST_P(PosixPathRule, MemoFilePath) {
  EXPECT_EQ(BuildMemoFilePathPosixRule(PathFromAscii(GetParam().exe)), PathFromAscii(GetParam().memoFile));
  EXPECT_EQ(BuildMemoFilePath(PathFromAscii(GetParam().exe)), PathFromAscii(GetParam().memoFile));
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowsPathRule,
                         ::testing::Values(PathCase{R"(C:\Tools\prog.exe)", R"(C:\Tools\test.txt)"},
                                           PathCase{R"(C:\prog.exe)", R"(C:\\test.txt)"},
                                           PathCase{R"(\\server\share\prog.exe)", R"(\\server\share\test.txt)"},
                                           PathCase{R"(C:prog.exe)", R"(C:\test.txt)"},
                                           PathCase{R"(C:\Tools\\prog.exe)", R"(C:\Tools\\\test.txt)"},
                                           PathCase{R"(C:\a/b.exe)", R"(C:\\test.txt)"},
                                           PathCase{R"(prog.exe)", R"(\test.txt)"}));

// The same rule with "/" as the separator; ":" and "\" play no part.
INSTANTIATE_TEST_SUITE_P(Rows, PosixPathRule,
                         ::testing::Values(PathCase{"/opt/tools/prog", "/opt/tools/test.txt"},
                                           PathCase{"/prog", "//test.txt"},
                                           PathCase{"//server/share/prog", "//server/share/test.txt"},
                                           PathCase{"/opt//prog", "/opt///test.txt"},
                                           PathCase{"/a:b/prog", "/a:b/test.txt"}, PathCase{R"(/a\b)", "//test.txt"},
                                           PathCase{"prog", "/test.txt"}));

TEST(MemoFilePath, IsBesideTheExecutableWhateverTheWorkingDirectory) {
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path("/");
  const PathString fromRoot = BuildMemoFilePath(ExecutablePath());
  std::filesystem::current_path(before);
  EXPECT_EQ(ExecutablePath(), exe.string());
  EXPECT_EQ(fromRoot, (exe.parent_path() / "test.txt").string());
}

// ---- The choice, from given facts ------------------------------------------------------------

template <class Facts>
struct ChoiceCase {
  const char* name;
  Facts facts;
  const char* memoFile;
};

template <class Facts>
void PrintTo(const ChoiceCase<Facts>& c, std::ostream* os) {
  *os << c.name;
}

using PosixCase = ChoiceCase<PosixPlaceFacts>;
using WindowsCase = ChoiceCase<WindowsPlaceFacts>;

class PosixPlaceChoice : public ::testing::TestWithParam<PosixCase> {};
class WindowsPlaceChoice : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(PosixPlaceChoice, PicksTheFile) { EXPECT_EQ(ChooseMemoFilePath(GetParam().facts), GetParam().memoFile); }
TEST_P(WindowsPlaceChoice, PicksTheFile) { EXPECT_EQ(ChooseMemoFilePath(GetParam().facts), GetParam().memoFile); }

constexpr const char* kBeside = "/usr/local/bin/test.txt";

const PosixCase kPosixRows[] = {
    // The portable layout wins whatever the environment says.
    {"folder_is_the_users", {kBeside, true, "/x/data", "/home/u", "/home/pw"}, kBeside},
    {"xdg_data_home", {kBeside, false, "/x/data", "/home/u", "/home/pw"}, "/x/data/noruteka/test.txt"},
    {"xdg_data_home_with_a_final_slash", {kBeside, false, "/x/data/", "/home/u", ""}, "/x/data/noruteka/test.txt"},
    {"xdg_data_home_is_the_root", {kBeside, false, "/", "/home/u", ""}, "/noruteka/test.txt"},
    {"xdg_data_home_unset", {kBeside, false, "", "/home/u", "/home/pw"}, "/home/u/.local/share/noruteka/test.txt"},
    {"xdg_data_home_relative",
     {kBeside, false, "data", "/home/u", "/home/pw"},
     "/home/u/.local/share/noruteka/test.txt"},
    {"home_with_a_final_slash", {kBeside, false, "", "/home/u/", ""}, "/home/u/.local/share/noruteka/test.txt"},
    {"home_unset_takes_the_passwd_entry",
     {kBeside, false, "", "", "/home/pw"},
     "/home/pw/.local/share/noruteka/test.txt"},
    {"home_relative_takes_the_passwd_entry",
     {kBeside, false, "rel", "home", "/home/pw"},
     "/home/pw/.local/share/noruteka/test.txt"},
    // Nowhere else to go: the save fails there as it always did.
    {"no_home_at_all", {kBeside, false, "", "", ""}, kBeside},
};
INSTANTIATE_TEST_SUITE_P(Rows, PosixPlaceChoice, ::testing::ValuesIn(kPosixRows));

// The Windows facts as the Windows program gathers them, here in narrow strings: the rule is the
// same code.
constexpr const char* kBesideExe = R"(C:\Program Files\noruteka\test.txt)";
constexpr const char* kLocal = R"(C:\Users\u\AppData\Local)";
constexpr const char* kInLocal = R"(C:\Users\u\AppData\Local\noruteka\test.txt)";

const WindowsCase kWindowsRows[] = {
    // A folder of the user's own (Documents, a USB stick): beside noruteka.exe, as always.
    {"folder_is_the_users", {kBesideExe, true, kLocal, R"(D:\Local)"}, kBesideExe},
    {"folder_is_a_drive_root", {R"(E:\\test.txt)", true, kLocal, ""}, R"(E:\\test.txt)"},
    // Program Files, a read-only medium: the shell's folder, whatever the variable says.
    {"the_shells_folder", {kBesideExe, false, kLocal, R"(D:\Local)"}, kInLocal},
    {"the_shells_folder_with_a_final_separator", {kBesideExe, false, R"(C:\Users\u\AppData\Local\)", ""}, kInLocal},
    {"forward_slashes",
     {kBesideExe, false, "C:/Users/u/AppData/Local/", ""},
     R"(C:/Users/u/AppData/Local\noruteka\test.txt)"},
    {"a_drive_root", {kBesideExe, false, R"(D:\)", ""}, R"(D:\noruteka\test.txt)"},
    {"a_redirected_share",
     {kBesideExe, false, R"(\\srv\profiles\u\Local)", ""},
     R"(\\srv\profiles\u\Local\noruteka\test.txt)"},
    {"a_long_path_prefix",
     {kBesideExe, false, R"(\\?\C:\Users\u\AppData\Local)", ""},
     R"(\\?\C:\Users\u\AppData\Local\noruteka\test.txt)"},
    // The shell does not tell, or tells no absolute path: %LOCALAPPDATA%.
    {"the_variable_when_the_shell_does_not_tell",
     {kBesideExe, false, "", R"(D:\Local)"},
     R"(D:\Local\noruteka\test.txt)"},
    {"the_variable_when_the_shells_folder_is_drive_relative",
     {kBesideExe, false, "C:Local", R"(D:\Local)"},
     R"(D:\Local\noruteka\test.txt)"},
    // Nothing absolute ("C:" alone, a folder of the current drive, a relative name) or nothing at
    // all: beside the executable, where the save fails as it did before.
    {"no_absolute_folder", {kBesideExe, false, "C:", R"(\Local)"}, kBesideExe},
    {"a_relative_variable", {kBesideExe, false, "", "Local"}, kBesideExe},
    {"no_folder_at_all", {kBesideExe, false, "", ""}, kBesideExe},
};
INSTANTIATE_TEST_SUITE_P(Rows, WindowsPlaceChoice, ::testing::ValuesIn(kWindowsRows));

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

// A folder that others may write too, sticky (/tmp) or not, is another user's to share: names can
// be planted there, and without the sticky bit the memo itself replaced or removed by anyone. The
// memo goes to the user's data home, whoever owns a test.txt there.
TEST_F(MemoPlaceOnThisSystem, AnotherUsersFolderThatOthersMayWriteIsNotTheUsers) {
  for (const mode_t mode : {01777, 0777, 0775}) {
    ::chmod(Bin().c_str(), mode);
    EXPECT_EQ(PathFor(kNobody, "", Home()), Home() + "/.local/share/noruteka/test.txt") << std::oct << mode;
    test::WriteBytes(Beside(), "root's notes");
    EXPECT_EQ(PathFor(kNobody, "", Home()), Home() + "/.local/share/noruteka/test.txt") << std::oct << mode;
    ASSERT_EQ(::chown(Beside().c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(PathFor(kNobody, "", Home()), Home() + "/.local/share/noruteka/test.txt") << std::oct << mode;
    std::filesystem::remove(Beside());
  }
}

// The user's own folder stays the user's whatever others may do in it: a sticky folder of theirs
// only keeps others from replacing their files.
TEST_F(MemoPlaceOnThisSystem, TheUsersOwnFolderStaysTheirsWhoeverElseMayWriteIt) {
  ASSERT_EQ(::chown(Bin().c_str(), kNobody, kNobody), 0);
  for (const mode_t mode : {01777, 0777}) {
    ::chmod(Bin().c_str(), mode);
    EXPECT_EQ(PathFor(kNobody, "", Home()), Beside()) << std::oct << mode;
  }
  // In a sticky folder, a test.txt of another user cannot be replaced by this one.
  ::chmod(Bin().c_str(), 01777);
  test::WriteBytes(Beside(), "root's notes");
  EXPECT_EQ(PathFor(kNobody, "", Home()), Beside()) << "the folder's owner may rename over anything in it";
}

// A stick mounted by root with its driver's defaults shows its folders as root's and open to all
// (0777): there the owner and modes are the mount's options, not a sign that others share the
// folder, and nothing planted there redirects a save (no links on exFAT; none followed on NTFS).
// The memo stays beside the program, as it does on a stick the desktop mounted for the user.
TEST(MemoPlaceOnAStick, StaysBesideTheProgramWhateverOwnerAndModeTheMountGives) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount and to be another user";
  int tried = 0;
  for (const test::Stick kind : {test::Stick::ExfatFuse, test::Stick::Ntfs3g}) {
    TempDir dir;
    ::chmod(dir.Path().c_str(), 0755);
    test::StickMount stick(kind, dir / "stick");
    if (!stick.Mounted()) continue;
    ++tried;
    const std::string exe = dir / "stick/noruteka";
    EXPECT_EQ(AsUser(kNobody, [&] { return MemoFilePathFor(exe); }), dir / "stick/test.txt") << test::NameOf(kind);
  }
  if (tried == 0) GTEST_SKIP() << "neither exfat-fuse nor ntfs-3g mounts here";
}

// ---- The folder, made at the first save ------------------------------------------------------

TEST(MakeMemoFolder, MakesTheParentsWithTheNormalModeAndTheFolderPrivate) {
  TempDir dir;
  const std::string memo = dir / "home/.local/share/noruteka/test.txt";
  const mode_t oldMask = ::umask(022);
  MakeMemoFolder(fs::NativeFileSystem(), memo);
  ::umask(oldMask);
  auto mode = [&](const char* sub) { return std::filesystem::status(dir / sub).permissions(); };
  using std::filesystem::perms;
  EXPECT_EQ(mode("home"),
            perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
  EXPECT_EQ(mode("home/.local/share"), mode("home"));
  EXPECT_EQ(mode("home/.local/share/noruteka"), perms::owner_all);
  // The save that follows writes there as anywhere else.
  MemoFileState state;
  WriteMemoFile(test::StringMemo(u"note"), state, memo);
  EXPECT_EQ(Names(dir / "home/.local/share/noruteka"), std::set<std::string>{"test.txt"});
}

TEST(MakeMemoFolder, LeavesAFolderThatExistsAsItIs) {
  TempDir dir;
  std::filesystem::create_directory(dir / "shared");
  ::chmod((dir / "shared").c_str(), 0775);
  MakeMemoFolder(fs::NativeFileSystem(), dir / "shared/test.txt");
  EXPECT_EQ(std::filesystem::status(dir / "shared").permissions(),
            std::filesystem::perms::owner_all | std::filesystem::perms::group_all |
                std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"shared"});
}

}  // namespace
}  // namespace noruteka

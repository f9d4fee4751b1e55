// The real program under Xvfb when the X server dies under it: the typed text is saved as a close
// saves it, and the program exits with 0.
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testkit::ReadBytes;
using testkit::WriteBytes;

// The memo band at 96 dpi, which Xvfb gives.
constexpr int kMemoTop = 168, kMemoHeight = 180, kWidth = 604;

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

struct ServerEnd {
  const char* name;
  int signalNumber;
  std::string fileBefore;
  // What happens to test.txt while the window is open, before the server dies.
  enum { Untouched, MadeReadOnly, RewrittenByAnotherProgram } meanwhile;
  std::string fileAfter;
  // The bytes of a backup beside test.txt, when one is expected.
  std::optional<std::string> backup;
};

// Named in the test's listing by its name alone.
void PrintTo(const ServerEnd& end, std::ostream* out) { *out << end.name; }

class DisplayLossE2E : public ::testing::TestWithParam<ServerEnd> {
protected:
  DisplayLossE2E() { fs::copy_file(NORUTEKA_PROGRAM, dir_.Path() / "noruteka"); }

  fs::path DataFile() const { return dir_.Path() / "test.txt"; }

  testkit::XvfbServer xvfb_;
  testkit::TempDir dir_;
};

// Types "New " at the start of the memo and waits until the program has shown it; the driver's
// connection is closed again before the server goes, so that only the program sees it break.
void TypeIntoTheMemo(const std::string& display, pid_t program) {
  X11Driver driver(display);
  const unsigned long window = driver.WaitForWindowOf(program, 10s);
  ASSERT_NE(window, 0u) << "no window";
  ASSERT_TRUE(driver.WaitForFocus(window, 5s));
  const std::string before = driver.Pixels(window, 0, kMemoTop, kWidth, kMemoHeight);
  driver.PressKey("Tab");
  driver.PressKey("Tab");  // "削除", "Close", then the memo, caret at the start
  driver.Type("New ");
  driver.PressKey("Tab");  // away from the memo, so its caret stops blinking
  ASSERT_TRUE(driver.WaitForSettledChange(window, 0, kMemoTop, kWidth, kMemoHeight, before, 5s));
}

TEST_P(DisplayLossE2E, TheTypedTextIsSavedAsACloseSavesItAndTheProgramExitsWithZero) {
  const ServerEnd& end = GetParam();
  WriteBytes(DataFile(), end.fileBefore);
  ChildProcess program((dir_.Path() / "noruteka").string(), "/",
                       {"DISPLAY=" + xvfb_.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb"});
  ASSERT_NO_FATAL_FAILURE(TypeIntoTheMemo(xvfb_.Display(), program.Pid()));
  if (end.meanwhile == ServerEnd::MadeReadOnly) fs::permissions(DataFile(), fs::perms::owner_read);
  if (end.meanwhile == ServerEnd::RewrittenByAnotherProgram) WriteBytes(DataFile(), "written meanwhile");

  xvfb_.Stop(end.signalNumber);
  // No exit code when a signal (SIGSEGV in the exit processing) ended it instead.
  EXPECT_EQ(program.WaitForExit(10s), 0);
  EXPECT_EQ(ReadBytes(DataFile()), end.fileAfter);
  // The save's own files beside test.txt: its backups and its temporary files.
  std::vector<fs::path> saveFiles;
  for (const auto& entry : fs::directory_iterator(dir_.Path())) {
    if (entry.path().filename().string().starts_with("test.txt.")) saveFiles.push_back(entry.path());
  }
  if (!end.backup) {
    EXPECT_TRUE(saveFiles.empty()) << "left beside test.txt: " << saveFiles.front();
    return;
  }
  ASSERT_EQ(saveFiles.size(), 1u) << "expected one backup beside test.txt";
  EXPECT_EQ(saveFiles[0].extension(), ".bak");
  EXPECT_EQ(ReadBytes(saveFiles[0]), *end.backup);
}

const std::string kUtf16Old("\xFF\xFEo\0l\0d\0", 8);
const std::string kUtf16NewOld("\xFF\xFEN\0e\0w\0 \0o\0l\0d\0", 16);

INSTANTIATE_TEST_SUITE_P(ServerEnds, DisplayLossE2E,
                         ::testing::Values(
                             // A crash of the X server: saved in the encoding the memo was read in.
                             ServerEnd{"Killed", SIGKILL, kUtf16Old, ServerEnd::Untouched, kUtf16NewOld, std::nullopt},
                             // Its orderly end (a session that ends its server, an ssh -X connection that drops).
                             ServerEnd{"Terminated", SIGTERM, std::string(kUtf8Mark) + "old", ServerEnd::Untouched,
                                       std::string(kUtf8Mark) + "New old", std::nullopt},
                             // The save fails as a close's would, silently, and the file stays as it was.
                             ServerEnd{"KilledWithTestTxtReadOnly", SIGKILL, std::string(kUtf8Mark) + "old",
                                       ServerEnd::MadeReadOnly, std::string(kUtf8Mark) + "old", std::nullopt},
                             // The file another program wrote since the start is kept as a backup before the save.
                             ServerEnd{"TerminatedWithTestTxtChangedOnDisk", SIGTERM, std::string(kUtf8Mark) + "old",
                                       ServerEnd::RewrittenByAnotherProgram, std::string(kUtf8Mark) + "New old",
                                       "written meanwhile"}),
                         [](const ::testing::TestParamInfo<ServerEnd>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace noruteka::e2e

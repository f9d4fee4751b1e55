// The real program opened and closed twice on files whose line breaks sit at the edges of the text path's blocks:
// the first close writes the text with CR LF breaks, the second changes nothing.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
using testkit::ReadBytes;
using testkit::WriteBytes;

struct ReopenCase {
  const char* name;
  std::string file;
  std::string afterClose;  // C.UTF-8: the ANSI code page is UTF-8, written with its mark
};

void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class ReopenE2E : public ::testing::TestWithParam<ReopenCase> {
protected:
  ReopenE2E() : driver_(xvfb_.Display()) { std::filesystem::copy_file(NORUTEKA_PROGRAM, dir_.Path() / "noruteka"); }

  // Starts the program, waits for its window and closes it as the window manager would, nothing typed.
  void OpenAndClose() {
    ChildProcess program((dir_.Path() / "noruteka").string(), "/",
                         {"DISPLAY=" + xvfb_.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb"});
    const unsigned long window = driver_.WaitForWindowOf(program.Pid(), 10s);
    ASSERT_NE(window, 0u) << "no window";
    driver_.SendDeleteWindow(window);
    ASSERT_EQ(program.WaitForExit(10s), 0);
  }

  testkit::XvfbServer xvfb_;
  X11Driver driver_;
  testkit::TempDir dir_;
};

TEST_P(ReopenE2E, TheFirstCloseWritesCrLfAndTheSecondChangesNothing) {
  const std::filesystem::path dataFile = dir_.Path() / "test.txt";
  WriteBytes(dataFile, GetParam().file);
  ASSERT_NO_FATAL_FAILURE(OpenAndClose());
  const std::string first = ReadBytes(dataFile);
  EXPECT_EQ(first, GetParam().afterClose);
  ASSERT_NO_FATAL_FAILURE(OpenAndClose());
  EXPECT_EQ(ReadBytes(dataFile), first) << "the second open and close changed the file";
}

const std::string kMark = "\xEF\xBB\xBF";
const std::string kSixteen(16, 'a');

INSTANTIATE_TEST_SUITE_P(
    Files, ReopenE2E,
    ::testing::Values(ReopenCase{"lone_cr_after_sixteen_bytes", kSixteen + "\r", kMark + kSixteen + "\r\n"},
                      // A byte that starts nothing (U+FFFD), then a lone CR inside and one at the end.
                      ReopenCase{"lone_crs_around_a_block_edge",
                                 "\xEF\x13\x13\x13\x13\x13\x13\x13\x13\x13\x13\x61\x0D\x23\x01\x0D",
                                 kMark + "\xEF\xBF\xBD\x13\x13\x13\x13\x13\x13\x13\x13\x13\x13\x61\r\n\x23\x01\r\n"},
                      ReopenCase{"crlf_across_the_32_byte_edge", std::string(31, 'b') + "\r\nc\n",
                                 kMark + std::string(31, 'b') + "\r\nc\r\n"},
                      ReopenCase{"lf_cr_at_the_64_byte_edge", std::string(63, 'd') + "\n\re",
                                 kMark + std::string(63, 'd') + "\r\n\r\ne"}),
    [](const ::testing::TestParamInfo<ReopenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace noruteka::e2e

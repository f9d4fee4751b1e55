// Japanese typed through a real input method (fcitx5 with Mozc) under openbox on Xvfb, in
// ja_JP.UTF-8: the converted text reaches the memo and the file, also when the program closes with
// a conversion still open.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testkit::ReadBytes;
using testkit::TempDir;
using testkit::WriteBytes;

// The designed layout at 96 dpi, which Xvfb gives: the memo band and the Close button's centre.
constexpr int kMemoTop = 168, kMemoHeight = 180, kWidth = 604;
constexpr int kCloseX = 488 + 75 / 2, kButtonY = 348 + 6 + 25 / 2;
// UTF-8 with its mark: the ANSI code page of ja_JP.UTF-8.
constexpr char kMark[] = "\xEF\xBB\xBF";

// How a process of the user's session starts: as "nobody", with exactly these environment entries,
// its output going to log.
testkit::Launch InSession(std::vector<std::string> command, const std::vector<std::string>& environment,
                          const fs::path& log) {
  return {.command = std::move(command),
          .environment = environment,
          .onlyThisEnvironment = true,
          .user = kNobody,
          .output = log};
}

// The user's session: a session bus and fcitx5 with Mozc, both as "nobody", in a fresh home with
// a fresh Mozc profile. Going, the bus stops everything that came after it (fcitx5, Mozc's server).
class InputMethodSession {
public:
  InputMethodSession(const fs::path& home, const std::vector<std::string>& environment)
      : home_(home), bus_(InSession({}, environment, home / "bus.log")) {
    environment_ = environment;
    environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_.Address());
    testkit::StartProcess(InSession({"fcitx5", "--disable=wayland,waylandim"}, environment_, home / "fcitx5.log"));
  }
  InputMethodSession(const InputMethodSession&) = delete;
  InputMethodSession& operator=(const InputMethodSession&) = delete;

  const std::vector<std::string>& Environment() const { return environment_; }
  // What the last command run by a wait printed.
  const std::string& LastAnswer() const { return lastAnswer_; }
  // Waits until fcitx5 has taken its name on the bus: from then on a new input field finds it.
  bool WaitUntilReady(std::chrono::milliseconds timeout) const {
    return WaitForAnswer({"dbus-send", "--session", "--dest=org.freedesktop.DBus", "--print-reply",
                          "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.fcitx.Fcitx5"},
                         "boolean true", timeout);
  }
  // Waits until the field with the keyboard focus types through Mozc: keys typed before that
  // would reach the memo as they are.
  bool WaitForMozc(std::chrono::milliseconds timeout) const {
    return WaitForAnswer({"fcitx5-remote", "-n"}, "mozc", timeout);
  }

private:
  // Runs a command in the session until its output holds the answer.
  bool WaitForAnswer(const std::vector<std::string>& command, const std::string& answer,
                     std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    const fs::path output = home_ / "answer.txt";
    while (Clock::now() < deadline) {
      fs::remove(output);
      waitpid(testkit::StartProcess(InSession(command, environment_, output)), nullptr, 0);
      lastAnswer_ = ReadBytes(output);
      if (lastAnswer_.find(answer) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  fs::path home_;
  SessionBus bus_;
  std::vector<std::string> environment_;
  mutable std::string lastAnswer_;
};

void Own(const fs::path& path) {
  if (::chown(path.c_str(), kNobody, kNobody) != 0) throw std::runtime_error("chown failed: " + path.string());
}

class JapaneseInputE2E : public ::testing::Test {
protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "not run: needs root to run the session as another user";
    for (const char* program : {"fcitx5", "fcitx5-remote", "dbus-daemon", "dbus-send", "localedef"}) {
      if (!OnPath(program)) GTEST_SKIP() << "not run: " << program << " is not installed";
    }
    if (!fs::exists("/usr/lib/mozc/mozc_server")) GTEST_SKIP() << "not run: Mozc is not installed (fcitx5-mozc)";
    LetOthersIn(dir_.Path());
    // ja_JP.UTF-8, made privately when the system lacks it.
    std::string localePath;
    if (locale_t system = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", nullptr)) {
      freelocale(system);
    } else {
      const fs::path locales = dir_.Path() / "locales";
      fs::create_directory(locales);
      const std::string make =
          "localedef -i ja_JP -f UTF-8 '" + (locales / "ja_JP.UTF-8").string() + "' >/dev/null 2>&1";
      if (std::system(make.c_str()) != 0 || !fs::exists(locales / "ja_JP.UTF-8" / "LC_CTYPE")) {
        GTEST_SKIP() << "not run: cannot make the locale ja_JP.UTF-8 (Debian: locales)";
      }
      LetOthersIn(locales);
      localePath = locales.string();
    }

    // A fresh home: Mozc learns from every choice, so each run starts from its plain dictionary.
    // fcitx5 offers Mozc beside the plain keyboard and turns it on in every new input field.
    for (const char* folder : {"home", "home/runtime", "home/.config", "home/.config/fcitx5", "app"}) {
      fs::create_directory(dir_.Path() / folder);
      Own(dir_.Path() / folder);
    }
    fs::permissions(Home() / "runtime", fs::perms::owner_all);
    WriteBytes(Home() / ".config/fcitx5/profile",
               "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=mozc\n\n"
               "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
               "[Groups/0/Items/1]\nName=mozc\nLayout=\n\n"
               "[GroupOrder]\n0=Default\n");
    WriteBytes(Home() / ".config/fcitx5/config", "[Behavior]\nActiveByDefault=True\n");
    Own(Home() / ".config/fcitx5/profile");
    Own(Home() / ".config/fcitx5/config");
    // The program in a folder of its own that "nobody" may write, so test.txt lies beside it.
    fs::copy_file(NORUTEKA_PROGRAM, Program());
    WriteBytes(DataFile(), std::string(kMark) + "end");
    Own(DataFile());

    ASSERT_TRUE(driver_.WaitForWindowManager(10s)) << "openbox did not start";
    std::vector<std::string> environment = {
        "PATH=/usr/bin:/bin",         "HOME=" + Home().string(), "XDG_RUNTIME_DIR=" + (Home() / "runtime").string(),
        "DISPLAY=" + xvfb_.Display(), "LC_ALL=ja_JP.UTF-8",      "LANG=ja_JP.UTF-8"};
    if (!localePath.empty()) environment.push_back("LOCPATH=" + localePath);
    session_.emplace(Home(), environment);
    if (!session_->WaitUntilReady(30s)) {
      GTEST_SKIP() << "not run: fcitx5 did not come up on the session bus; its log:\n"
                   << ReadBytes(Home() / "fcitx5.log");
    }
  }

  // Starts the program in the session with the input method, the caret in the memo before "end".
  void Start() {
    std::vector<std::string> environment = session_->Environment();
    environment.insert(environment.end(), {"QT_IM_MODULE=fcitx", "QT_QPA_PLATFORM=xcb"});
    program_.emplace(Program().string(), "/", environment, kNobody);
    window_ = driver_.WaitForWindowOf(program_->Pid(), 10s);
    ASSERT_NE(window_, 0u) << "no window";
    ASSERT_TRUE(driver_.WaitForFocus(window_, 5s));
    driver_.PressKey("Tab");
    driver_.PressKey("Tab");  // "削除", "Close", then the memo, caret at the start
    ASSERT_TRUE(session_->WaitForMozc(10s))
        << "the memo's input method is " << session_->LastAnswer() << ", not Mozc; fcitx5's log:\n"
        << ReadBytes(Home() / "fcitx5.log");
  }
  // Presses keys and waits until the memo shows what they did: the input method has answered.
  void Keys(const std::string& keysymOrText, bool text) {
    const std::string before = driver_.Pixels(window_, 0, kMemoTop, kWidth, kMemoHeight);
    if (text) {
      driver_.Type(keysymOrText);
    } else {
      driver_.PressKey(keysymOrText);
    }
    ASSERT_TRUE(driver_.WaitForSettledChange(window_, 0, kMemoTop, kWidth, kMemoHeight, before, 10s))
        << "the memo did not change after " << keysymOrText << "; fcitx5's log:\n"
        << ReadBytes(Home() / "fcitx5.log");
  }
  enum class Close { kButton, kWindowManager, kSignal };
  void CloseBy(Close how) {
    switch (how) {
      case Close::kButton: driver_.Click(window_, kCloseX, kButtonY); break;
      case Close::kWindowManager: driver_.SendDeleteWindow(window_); break;
      case Close::kSignal: program_->Signal(SIGTERM); break;
    }
  }
  std::optional<int> ExitCode() { return program_->WaitForExit(10s); }

  fs::path Home() const { return dir_.Path() / "home"; }
  fs::path Program() const { return dir_.Path() / "app" / "noruteka"; }
  fs::path DataFile() const { return dir_.Path() / "app" / "test.txt"; }

  XvfbServer xvfb_;
  X11Driver driver_{xvfb_.Display()};
  WindowManager openbox_{xvfb_.Display()};
  TempDir dir_;
  std::optional<InputMethodSession> session_;
  std::optional<ChildProcess> program_;
  unsigned long window_ = 0;
};

TEST_F(JapaneseInputE2E, AReadingConvertedWithSpaceAndCommittedWithEnterIsSaved) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Keys("nihon", true));   // にほん, underlined at the caret
  ASSERT_NO_FATAL_FAILURE(Keys("space", false));  // 日本
  ASSERT_NO_FATAL_FAILURE(Keys("Return", false));
  driver_.Click(window_, kCloseX, kButtonY);
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ReadBytes(DataFile()), std::string(kMark) + "日本end");
}

// A close while the input method still holds text: the reading as typed, or its conversion after
// Space. The file holds what the memo showed, by whichever way the program closes.
TEST_F(JapaneseInputE2E, ACloseWithAConversionOpenSavesWhatTheScreenShowed) {
  const struct {
    const char* how;
    Close close;
  } closes[] = {
      {"the Close button", Close::kButton},
      {"the window manager's close", Close::kWindowManager},
      {"SIGTERM", Close::kSignal},
  };
  const struct {
    bool convert;
    const char* shown;
  } states[] = {
      // Mozc shows a last "n" as it is, in full width, until the next key tells whether it is ん.
      {false, "にほｎ"},
      {true, "日本"},
  };
  for (const auto& state : states) {
    for (const auto& c : closes) {
      SCOPED_TRACE(std::string(c.how) + ", showing " + state.shown);
      WriteBytes(DataFile(), std::string(kMark) + "end");
      ASSERT_NO_FATAL_FAILURE(Start());
      ASSERT_NO_FATAL_FAILURE(Keys("nihon", true));
      if (state.convert) {
        ASSERT_NO_FATAL_FAILURE(Keys("space", false));
      }
      CloseBy(c.close);
      EXPECT_EQ(ExitCode(), 0);
      EXPECT_EQ(ReadBytes(DataFile()), std::string(kMark) + state.shown + "end");
    }
  }
}

}  // namespace
}  // namespace noruteka::e2e

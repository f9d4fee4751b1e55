// Not a test: the real program's cases on one mounted file system, for scripts/fs-matrix.sh, one line per case.
//
// fs_matrix_cases <folder>
// In a fresh folder below <folder> per case, with the program copied beside its test.txt, under a
// private Xvfb: open, type, close; type, 1.5 s, SIGKILL, restart; the same two with a 2.3 MB memo;
// two copies (A types, B types and closes, A types more and is killed, then a restart) on a small
// and on a 2.3 MB memo; and a disk that fills while typing, then frees. Each case prints
// "case <name> ok" or "case <name> BAD <what>"; the exit code is 0 when every case held.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

constexpr int kMemoTop = 168, kMemoHeight = 180, kWidth = 604;
const std::string kMark = "\xEF\xBB\xBF";

// A memo of about 2.3 MB, with no digits in it: the keys typed are digits.
std::string LargeMemo() {
  std::string memo;
  while (memo.size() < 2300u * 1000u) memo += "A line of the memo, as long as a line of notes tends to be.\r\n";
  return memo;
}

// One run of the program, its window found and the memo focused.
class Copy {
public:
  Copy(X11Driver& driver, const std::string& display, const stdfs::path& dir)
      : driver_(driver), run_((dir / "noruteka").string(), "/", {"DISPLAY=" + display, "LC_ALL=C.UTF-8"}) {
    window_ = driver_.WaitForWindowOf(run_.Pid(), 60s);
    if (window_ != 0 && driver_.WaitForFocus(window_, 20s)) {
      driver_.PressKey("Tab");
      driver_.PressKey("Tab");
    } else {
      window_ = 0;
    }
  }
  bool Up() const { return window_ != 0; }
  // Types at the memo's caret and waits until the window shows it.
  void Type(const std::string& keys) {
    const std::string before = driver_.Pixels(window_, 0, kMemoTop, kWidth, kMemoHeight);
    driver_.Type(keys);
    driver_.WaitForSettledChange(window_, 0, kMemoTop, kWidth, kMemoHeight, before, 20s);
  }
  bool Close() {
    driver_.SendDeleteWindow(window_);
    return run_.WaitForExit(120s).has_value();
  }
  void Kill() {
    run_.Signal(SIGKILL);
    run_.WaitForExit(30s);
  }

private:
  X11Driver& driver_;
  ChildProcess run_;
  unsigned long window_ = 0;
};

class Cases {
public:
  Cases(const stdfs::path& base, const std::string& program)
      : base_(base), programBytes_(testkit::ReadBytes(program)), driver_(xvfb_.Display()) {}

  bool Run() {
    const std::string small = "notes\r\n";
    const std::string large = LargeMemo();
    bool all = true;
    all &= Report("close", Guarded([&] { return TypeAndClose("close", small); }));
    all &= Report("kill", Guarded([&] { return TypeAndKill("kill", small); }));
    all &= Report("large_close", Guarded([&] { return TypeAndClose("large_close", large); }));
    all &= Report("large_kill", Guarded([&] { return TypeAndKill("large_kill", large); }));
    all &= Report("two_copies", Guarded([&] { return TwoCopies("two_copies", small); }));
    all &= Report("large_two_copies", Guarded([&] { return TwoCopies("large_two_copies", large); }));
    all &= Report("disk_fills", Guarded([&] { return DiskFills("disk_fills", small); }));
    return all;
  }

private:
  // Empty when the case held, else what went wrong.
  using Outcome = std::string;

  // A case's outcome, or what stopped it (a file that cannot be read or written, test.txt gone).
  static Outcome Guarded(const std::function<Outcome()>& run) {
    try {
      return run();
    } catch (const std::exception& error) {
      return error.what();
    }
  }

  // Prints the case's line and removes its folder: a small file system holds one case at a time.
  bool Report(const char* name, const Outcome& outcome) {
    std::printf("case %s %s%s\n", name, outcome.empty() ? "ok" : "BAD ", outcome.c_str());
    std::fflush(stdout);
    std::error_code ignored;
    stdfs::remove_all(base_ / name, ignored);
    return outcome.empty();
  }

  stdfs::path Prepare(const std::string& name, const std::string& memo) {
    const stdfs::path dir = base_ / name;
    stdfs::remove_all(dir);
    stdfs::create_directories(dir);
    // Copied by its bytes: copy_file also copies the bits, which fusefat refuses.
    testkit::WriteBytes(dir / "noruteka", programBytes_);
    // Where the file system keeps no bits (fusefat) every file can run already.
    std::error_code noBits;
    stdfs::permissions(dir / "noruteka", stdfs::perms::owner_all | stdfs::perms::group_exec | stdfs::perms::others_exec,
                       stdfs::perm_options::add, noBits);
    testkit::WriteBytes(dir / "test.txt", kMark + memo);
    return dir;
  }

  // What stands beside test.txt and the program; empty when nothing does.
  static std::string LeftOver(const stdfs::path& dir) {
    std::string left;
    for (const auto& entry : stdfs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name != "noruteka" && name != "test.txt") left += (left.empty() ? "" : ", ") + name;
    }
    return left;
  }

  // The memo on disk must be exactly expected, with nothing else beside it.
  static Outcome Check(const stdfs::path& dir, const std::string& expected) {
    const std::string saved = testkit::ReadBytes(dir / "test.txt");
    if (saved != kMark + expected) {
      return "test.txt holds " + std::to_string(saved.size()) + " bytes beginning \"" +
             saved.substr(0, std::min<std::size_t>(saved.size(), 12)) + "\"";
    }
    const std::string left = LeftOver(dir);
    return left.empty() ? Outcome() : "left " + left;
  }

  Outcome StartAndClose(const stdfs::path& dir) {
    Copy copy(driver_, xvfb_.Display(), dir);
    if (!copy.Up()) return "the restart showed no window";
    return copy.Close() ? Outcome() : "the restart did not end";
  }

  Outcome TypeAndClose(const std::string& name, const std::string& memo) {
    const stdfs::path dir = Prepare(name, memo);
    Copy copy(driver_, xvfb_.Display(), dir);
    if (!copy.Up()) return "no window";
    copy.Type("1");
    if (!copy.Close()) return "the close did not end";
    return Check(dir, "1" + memo);
  }

  Outcome TypeAndKill(const std::string& name, const std::string& memo) {
    const stdfs::path dir = Prepare(name, memo);
    {
      Copy copy(driver_, xvfb_.Display(), dir);
      if (!copy.Up()) return "no window";
      copy.Type("1");
      std::this_thread::sleep_for(1500ms);
      copy.Kill();
    }
    if (Outcome restart = StartAndClose(dir); !restart.empty()) return restart;
    return Check(dir, "1" + memo);
  }

  // A types 1, B types 2 and closes, A types 3 and is killed 1.5 s later: every key must come back,
  // in test.txt or in a backup beside it.
  Outcome TwoCopies(const std::string& name, const std::string& memo) {
    const stdfs::path dir = Prepare(name, memo);
    {
      Copy a(driver_, xvfb_.Display(), dir);
      if (!a.Up()) return "no window for A";
      a.Type("1");
      std::this_thread::sleep_for(1500ms);
      {
        Copy b(driver_, xvfb_.Display(), dir);
        if (!b.Up()) return "no window for B";
        b.Type("2");
        if (!b.Close()) return "B's close did not end";
      }
      a.Type("3");
      std::this_thread::sleep_for(1500ms);
      a.Kill();
    }
    if (Outcome restart = StartAndClose(dir); !restart.empty()) return restart;
    // Each key at the head of test.txt or of a backup beside it (the copy whose text does not open).
    std::string heads;
    for (const auto& entry : stdfs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name != "test.txt" && !name.ends_with(".bak")) continue;
      const std::string bytes = testkit::ReadBytes(entry.path());
      heads += bytes.substr(0, std::min<std::size_t>(bytes.size(), 16)) + "|";
    }
    for (const char key : {'1', '2', '3'}) {
      if (heads.find(key) == std::string::npos) return std::string("key ") + key + " lost (heads \"" + heads + "\")";
    }
    return Outcome();
  }

  // The disk is filled up to its last bytes; 300 keys are typed and the window closed; then the
  // space comes back and a start and close follow. The memo's old text is never lost, and the
  // program ends each time.
  Outcome DiskFills(const std::string& name, const std::string& memo) {
    const stdfs::path dir = Prepare(name, memo);
    const stdfs::path filler = base_ / "filler";
    {
      // No further than the space the file system reports: some (fuse-overlayfs) take writes
      // beyond it without a word.
      const std::uintmax_t room = stdfs::space(base_).available + (1u << 20);
      std::ofstream fill(filler, std::ios::binary);
      const std::string block(1 << 16, 'f');
      for (std::uintmax_t written = 0; written < room && fill; written += block.size()) {
        fill.write(block.data(), static_cast<std::streamsize>(block.size()));
        fill.flush();
      }
    }
    std::string outcome;
    {
      Copy copy(driver_, xvfb_.Display(), dir);
      if (!copy.Up()) outcome = "no window on the full disk";
      if (copy.Up()) {
        copy.Type(std::string(300, '7'));
        if (!copy.Close()) outcome = "the close on a full disk did not end";
      }
    }
    stdfs::remove(filler);
    if (!outcome.empty()) return outcome;
    if (Outcome restart = StartAndClose(dir); !restart.empty()) return restart;
    const std::string saved = testkit::ReadBytes(dir / "test.txt");
    if (!saved.ends_with(memo)) return "the old text is gone (" + std::to_string(saved.size()) + " bytes)";
    const std::size_t kept = saved.size() - kMark.size() - memo.size();
    std::printf("  disk_fills: %zu of 300 keys kept\n", kept);
    return Outcome();
  }

  stdfs::path base_;
  std::string programBytes_;
  testkit::XvfbServer xvfb_;
  X11Driver driver_;
};

}  // namespace
}  // namespace noruteka::e2e

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fs_matrix_cases <folder on the file system to try>\n");
    return 2;
  }
  noruteka::e2e::Cases cases(argv[1], NORUTEKA_PROGRAM);
  return cases.Run() ? 0 : 1;
}

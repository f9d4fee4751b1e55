// Not a test: rounds of the real program killed at a random moment of its close, each followed by a plain start and
// close, with the counts of rounds whose typed key was kept and of those that left anything beside test.txt.
//
// close_kill_rounds [--rounds N] [--seed S]
// For a small memo and for a 6 MB one: the program starts on test.txt, a key is typed at the start
// of the memo, and after 1.3 s (the key is in the recovery file by then) the window is asked to
// close; SIGKILL follows after a random delay between 0 and 1.5 times what an unhurried close of
// that memo takes, so that every step of the close is hit. Then the program starts again and
// closes. test.txt must hold the key and the memo, and nothing else may be left: no backup, no
// recovery file. bench/close-kills.sh builds and runs it.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "processes.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"
#include "x11_driver.h"

namespace noruteka::e2e {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;

constexpr int kMemoTop = 168, kMemoHeight = 180, kWidth = 604;
const std::string kMark = "\xEF\xBB\xBF";

struct Counts {
  int Rounds = 0;
  int KeyKept = 0;
  int Clean = 0;
  std::vector<std::string> Problems;
};

class Rounds {
public:
  Rounds(const std::string& program, std::string memo)
      : program_(program), memo_(std::move(memo)), driver_(xvfb_.Display()) {}

  // One start, a key, a close, and (unless killAfter is empty) a kill that far into the close.
  // Returns how long the close took when it was not killed.
  std::chrono::milliseconds TypeAndClose(const stdfs::path& dir, std::optional<std::chrono::microseconds> killAfter) {
    ChildProcess run = Start(dir);
    const unsigned long window = driver_.WaitForWindowOf(run.Pid(), 30s);
    if (window == 0 || !driver_.WaitForFocus(window, 10s)) return std::chrono::milliseconds(-1);
    const std::string before = driver_.Pixels(window, 0, kMemoTop, kWidth, kMemoHeight);
    driver_.PressKey("Tab");
    driver_.PressKey("Tab");
    driver_.Type("k");
    driver_.PressKey("Tab");
    driver_.WaitForSettledChange(window, 0, kMemoTop, kWidth, kMemoHeight, before, 10s);
    std::this_thread::sleep_for(1300ms);
    const auto asked = std::chrono::steady_clock::now();
    driver_.SendDeleteWindow(window);
    if (killAfter) {
      std::this_thread::sleep_for(*killAfter);
      run.Signal(SIGKILL);
      run.WaitForExit(30s);
      return std::chrono::milliseconds(0);
    }
    run.WaitForExit(60s);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  }

  void StartAndClose(const stdfs::path& dir) {
    ChildProcess run = Start(dir);
    const unsigned long window = driver_.WaitForWindowOf(run.Pid(), 30s);
    if (window != 0) driver_.SendDeleteWindow(window);
    run.WaitForExit(60s);
  }

  void Prepare(const stdfs::path& dir) {
    stdfs::remove_all(dir);
    stdfs::create_directories(dir);
    stdfs::copy_file(program_, dir / "noruteka");
    testkit::WriteBytes(dir / "test.txt", kMark + memo_);
  }

  Counts Run(int rounds, std::mt19937& random, const stdfs::path& scratch) {
    Counts counts;
    // An unhurried close of this memo, for the range of the kills.
    Prepare(scratch);
    const std::chrono::milliseconds close = TypeAndClose(scratch, std::nullopt);
    std::uniform_int_distribution<long> delay(0, std::max<long>(1, static_cast<long>(close.count()) * 1500));
    for (int round = 0; round < rounds; ++round) {
      Prepare(scratch);
      const std::chrono::microseconds killAfter(delay(random));
      TypeAndClose(scratch, killAfter);
      StartAndClose(scratch);
      ++counts.Rounds;
      const std::string saved = testkit::ReadBytes(scratch / "test.txt");
      if (saved == kMark + "k" + memo_) {
        ++counts.KeyKept;
      } else if (counts.Problems.size() < 10) {
        counts.Problems.push_back("round " + std::to_string(round) + " (killed " +
                                  std::to_string(killAfter.count() / 1000) + " ms into the close): the key is gone");
      }
      std::vector<std::string> left;
      for (const auto& entry : stdfs::directory_iterator(scratch)) {
        const std::string name = entry.path().filename().string();
        if (name != "noruteka" && name != "test.txt") left.push_back(name);
      }
      if (left.empty()) {
        ++counts.Clean;
      } else if (counts.Problems.size() < 10) {
        counts.Problems.push_back("round " + std::to_string(round) + " (killed " +
                                  std::to_string(killAfter.count() / 1000) + " ms into the close): left " + left[0]);
      }
    }
    std::printf("  an unhurried close took %lld ms; kills fell between 0 and %lld ms into it\n",
                static_cast<long long>(close.count()), static_cast<long long>(close.count() * 3 / 2));
    return counts;
  }

private:
  ChildProcess Start(const stdfs::path& dir) {
    return ChildProcess((dir / "noruteka").string(), "/",
                        {"DISPLAY=" + xvfb_.Display(), "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb"});
  }

  std::string program_;
  std::string memo_;
  testkit::XvfbServer xvfb_;
  X11Driver driver_;
};

}  // namespace
}  // namespace noruteka::e2e

int main(int argc, char** argv) {
  using namespace noruteka::e2e;
  int rounds = 200;
  unsigned seed = 20261216;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (option == "--seed") seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
  }
  std::mt19937 random(seed);
  noruteka::testkit::TempDir scratch("close-kills");
  std::string large;
  while (large.size() < (6u << 20)) large += "A line of the memo, as long as a line of notes tends to be.\r\n";
  bool allKept = true;
  for (const auto& [name, memo] : {std::pair<const char*, std::string>{"small memo", "notes\r\n"},
                                   std::pair<const char*, std::string>{"6 MB memo", large}}) {
    std::printf("%s, %d rounds, seed %u:\n", name, rounds, seed);
    Rounds run(NORUTEKA_PROGRAM, memo);
    const Counts counts = run.Run(rounds, random, scratch.Path() / "round");
    std::printf("  the key kept in %d of %d rounds; nothing else left in %d of %d\n", counts.KeyKept, counts.Rounds,
                counts.Clean, counts.Rounds);
    for (const std::string& problem : counts.Problems) std::printf("  %s\n", problem.c_str());
    allKept = allKept && counts.KeyKept == counts.Rounds && counts.Clean == counts.Rounds;
  }
  return allKept ? 0 : 1;
}

// Whole-program figures of noruteka under X, each beside its baseline: start-up, large memos opened,
// closed and saved, a key typed at the end of a large memo, and a large memo's start after a kill.
//
// startup_bench --noruteka PATH --bare-window PATH --bare-memo PATH --bare-editor PATH [--cases LIST] [--runs N]
//               [--big-runs N] [--sizes MB,MB] [--close wm|sigterm] [--sjis-locale NAME] [--sjis-locpath DIR]
// It starts its own X server, a private Xvfb whose root is black and that runs no window manager. Each
// program is copied into a directory of its own beside a prepared test.txt, started, and watched from outside.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <X11/keysym.h>

#include "figures.h"
#include "memo_samples.h"
#include "program_runs.h"
#include "testkit/file_bytes.h"
#include "testkit/temp_dir.h"
#include "testkit/xvfb_server.h"

namespace noruteka::bench {
namespace {

namespace fs = std::filesystem;

// A point of the bottom bar clear of its bevel and buttons (the bare window's background there).
constexpr Rect kBarPoint{10, 389 - 10, 1, 1};

struct Options {
  fs::path noruteka, bareWindow, bareMemo, bareEditor;
  std::set<std::string> cases = {"startup", "utf8", "utf16", "cp932", "typing", "killed"};
  int runs = 11;
  int bigRuns = 3;
  std::vector<int> sizesMiB = {50};
  CloseBy close = CloseBy::WindowManager;
  std::string sjisLocale = "ja_JP.SJIS";
  std::string sjisLocPath;  // empty: the system's locales
};

std::vector<std::string> SplitAtCommas(const std::string& value) {
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= value.size();) {
    const std::size_t comma = std::min(value.find(',', at), value.size());
    if (comma > at) parts.push_back(value.substr(at, comma - at));
    at = comma + 1;
  }
  return parts;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--noruteka") {
      options.noruteka = value;
    } else if (name == "--bare-window") {
      options.bareWindow = value;
    } else if (name == "--bare-memo") {
      options.bareMemo = value;
    } else if (name == "--bare-editor") {
      options.bareEditor = value;
    } else if (name == "--cases") {
      const std::vector<std::string> parts = SplitAtCommas(value);
      options.cases = std::set<std::string>(parts.begin(), parts.end());
    } else if (name == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--big-runs") {
      options.bigRuns = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--sizes") {
      options.sizesMiB.clear();
      for (const std::string& part : SplitAtCommas(value))
        options.sizesMiB.push_back(std::max(1, std::atoi(part.c_str())));
    } else if (name == "--close") {
      if (value != "wm" && value != "sigterm") throw std::runtime_error("--close takes wm or sigterm");
      options.close = value == "wm" ? CloseBy::WindowManager : CloseBy::Sigterm;
    } else if (name == "--sjis-locale") {
      options.sjisLocale = value;
    } else if (name == "--sjis-locpath") {
      options.sjisLocPath = value;
    } else {
      throw std::runtime_error("unknown option " + name);
    }
  }
  if (options.noruteka.empty() || options.bareWindow.empty() || options.bareMemo.empty() ||
      options.bareEditor.empty()) {
    throw std::runtime_error(
        "usage: startup_bench --noruteka PATH --bare-window PATH --bare-memo PATH --bare-editor PATH "
        "[--cases startup,utf8,utf16,cp932,typing,killed] [--runs N] [--big-runs N] [--sizes MB,MB] "
        "[--close wm|sigterm] [--sjis-locale NAME] [--sjis-locpath DIR]");
  }
  for (const std::string& name : options.cases) {
    if (name != "startup" && name != "utf8" && name != "utf16" && name != "cp932" && name != "typing" &&
        name != "killed") {
      throw std::runtime_error("unknown case " + name);
    }
  }
  return options;
}

// A copy of a program in a directory of its own, beside a copy of a memo file (or none).
fs::path PrepareCopy(const fs::path& program, const fs::path& directory, const fs::path& memoFile) {
  fs::create_directories(directory);
  const fs::path copy = directory / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  if (!memoFile.empty()) fs::copy_file(memoFile, directory / "test.txt", fs::copy_options::overwrite_existing);
  return copy;
}

// The colour the probe pixel settles on once the program is up.
unsigned long SettledColour(Screen& screen, const fs::path& program, Rect probe) {
  RunningProgram running(program, {});
  const Shown shown = WaitForPicture(screen, running, probe, [](const auto&) { return true; });
  if (shown.window == 0) throw std::runtime_error("no window from " + program.string());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const std::vector<unsigned long> pixels = screen.Pixels(shown.window, probe);
  if (pixels.empty()) throw std::runtime_error("cannot read the window of " + program.string());
  std::printf("  %-12s probe pixel at map %06lx, settled %06lx\n", program.filename().c_str(),
              shown.pixels.empty() ? 0ul : shown.pixels.front(), pixels.front());
  return pixels.front();
}

bool AnyFailed(const std::vector<const Values*>& all) {
  for (const Values* values : all) {
    if (values->failures > 0) return true;
  }
  return false;
}

// Start-up: exec to the first painted frame, the probe a point of the bottom bar; the programs alternate.
bool StartupCase(Screen& screen, const Options& options, const fs::path& work) {
  const fs::path smallText = work / "small.txt";
  WriteMemoSample(smallText, 1024, SampleEncoding::Utf8);
  const fs::path ours = PrepareCopy(options.noruteka, work / "start-ours", smallText);
  const fs::path bare = PrepareCopy(options.bareWindow, work / "start-bare", fs::path());
  std::printf("start-up calibration (the colour the bottom bar settles on):\n");
  const unsigned long oursColour = SettledColour(screen, ours, kBarPoint);
  const unsigned long bareColour = SettledColour(screen, bare, kBarPoint);
  Values oursMs, bareMs, oursPeak, barePeak;
  const auto run = [&](const fs::path& program, unsigned long colour, Values& ms, Values& peak) {
    const PictureRun result = RunUntilPicture(
        screen, program, {}, kBarPoint, [colour](const auto& pixels) { return pixels.front() == colour; },
        std::chrono::milliseconds(200));
    if (!result.ok) {
      ++ms.failures, ++peak.failures;
      return;
    }
    ms.Add(result.shownMs);
    peak.Add(result.peakMiB);
  };
  for (int round = 0; round < options.runs; ++round) {
    if (round % 2 == 0) run(ours, oursColour, oursMs, oursPeak);
    run(bare, bareColour, bareMs, barePeak);
    if (round % 2 == 1) run(ours, oursColour, oursMs, oursPeak);
  }
  PrintHeader();
  PrintRow("start-up 1 KiB memo, ms", oursMs, "bare window", bareMs);
  PrintRow("start-up 1 KiB memo, peak MiB", oursPeak, "bare window", barePeak);
  return !AnyFailed({&oursMs, &bareMs});
}

Environment EnvironmentFor(const Options& options, SampleEncoding encoding) {
  if (encoding != SampleEncoding::Cp932) return {};
  Environment environment = {{"LC_ALL", options.sjisLocale}};
  if (!options.sjisLocPath.empty()) environment.emplace_back("LOCPATH", options.sjisLocPath);
  return environment;
}

// noruteka's peak with an empty test.txt, once idle: what a large memo's peak is set against.
Values EmptyWindowPeak(Screen& screen, const Options& options, const fs::path& work) {
  const fs::path empty = work / "empty.txt";
  testkit::WriteBytes(empty, "");
  const fs::path ours = PrepareCopy(options.noruteka, work / "empty-ours", empty);
  Values peak;
  for (int run = 0; run < options.bigRuns; ++run) {
    RunningProgram running(ours, {});
    const Shown shown = WaitForPicture(screen, running, kBarPoint, [](const auto&) { return true; });
    if (shown.window == 0 || WaitForIdle(running) < 0) {
      ++peak.failures;
      continue;
    }
    peak.Add(running.PeakMiB());
  }
  return peak;
}

// A large memo in one encoding: noruteka opened, closed and saved, against the bare editor opened and
// `cp && sync` of the same file.
bool MemoCase(Screen& screen, const Options& options, const fs::path& work, SampleEncoding encoding, int sizeMiB,
              const Values& emptyPeak) {
  const std::string name = EncodingName(encoding) + " " + std::to_string(sizeMiB) + " MiB";
  const fs::path sample = work / ("sample-" + EncodingName(encoding) + ".txt");
  WriteMemoSample(sample, static_cast<std::size_t>(sizeMiB) << 20, encoding);
  const double fileMiB = static_cast<double>(fs::file_size(sample)) / (1 << 20);
  const fs::path ours = PrepareCopy(options.noruteka, work / "memo-ours", sample);
  const fs::path floor = PrepareCopy(options.bareMemo, work / "memo-floor", sample);
  const Environment environment = EnvironmentFor(options, encoding);
  Values ink, floorInk, idle, floorIdle, openPeak, floorPeak, runPeak, closeMs, copyMs;
  int mismatches = 0;
  const auto runOurs = [&] {
    const MemoRun run = RunMemo(screen, ours, environment, options.close, sample);
    if (!run.ok) {
      ++ink.failures, ++idle.failures, ++openPeak.failures, ++runPeak.failures, ++closeMs.failures;
      return;
    }
    if (!run.sameBytes) ++mismatches, ++closeMs.failures;
    ink.Add(run.inkMs), idle.Add(run.idleMs), openPeak.Add(run.openPeakMiB), runPeak.Add(run.peakMiB);
    if (run.sameBytes) closeMs.Add(run.closeMs);
  };
  const auto runFloor = [&] {
    const MemoRun run = RunMemo(screen, floor, environment, std::nullopt, sample);
    if (!run.ok) {
      ++floorInk.failures, ++floorIdle.failures, ++floorPeak.failures;
      return;
    }
    floorInk.Add(run.inkMs), floorIdle.Add(run.idleMs), floorPeak.Add(run.openPeakMiB);
  };
  for (int round = 0; round < options.bigRuns; ++round) {
    if (round % 2 == 0) runOurs();
    runFloor();
    if (round % 2 == 1) runOurs();
    copyMs.Add(CopyAndSyncMs(ours.parent_path() / "test.txt"));
  }
  fs::remove_all(ours.parent_path());
  fs::remove_all(floor.parent_path());
  fs::remove(sample);

  PrintHeader();
  PrintRow(name + ": open ink ms", ink, "bare QPlainTextEdit", floorInk);
  PrintRow(name + ": open idle ms", idle, "bare QPlainTextEdit", floorIdle);
  PrintRow(name + ": peak open MiB", openPeak, "bare QPlainTextEdit", floorPeak);
  PrintFileMultiple(name + ": peak open / file", openPeak, fileMiB, emptyPeak);
  PrintRow(name + ": peak run MiB", runPeak, "bare QPlainTextEdit", floorPeak);
  PrintRow(name + ": close+save ms", closeMs, "cp + sync", copyMs);
  if (mismatches > 0) std::printf("ERROR: %d of the saves did not reproduce the %s file\n", mismatches, name.c_str());
  std::fflush(stdout);
  return mismatches == 0 && !AnyFailed({&ink, &floorInk, &closeMs});
}

// The recovery of a program's folder held as running copies of the program hold it: the program
// then records no edit, which is typing with the recovery off. Every slot's lock is held, and the
// log's own name too, which is where programs before the slots kept their lock.
class RecoveryHeld {
public:
  explicit RecoveryHeld(const fs::path& folder) {
    Hold(folder / ".test.txt.recovery");
    for (int slot = 1; slot <= 16; ++slot) {
      // Appended rather than added: GCC 12 warns of an overlap in the latter (-Wrestrict).
      std::string name = ".test.txt.recovery";
      if (slot > 1) name.append("-").append(std::to_string(slot));
      Hold(folder / name.append(".lock"));
    }
  }
  ~RecoveryHeld() {
    for (const auto& [fd, path] : held_) {
      ::unlink(path.c_str());
      ::close(fd);
    }
  }
  RecoveryHeld(const RecoveryHeld&) = delete;
  RecoveryHeld& operator=(const RecoveryHeld&) = delete;

private:
  void Hold(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) throw std::runtime_error("cannot hold " + path.string());
    held_.emplace_back(fd, path);
  }
  std::vector<std::pair<int, fs::path>> held_;
};

// The start after a run of a large memo that was killed, with no edit and with ten keys typed at
// the end (on the disk by then), against a plain open of the same file: the time to the memo on
// screen and to the program idle, and the peak memory once idle.
bool KilledRunCase(Screen& screen, const Options& options, const fs::path& work, int sizeMiB) {
  const std::string name = "utf8 " + std::to_string(sizeMiB) + " MiB";
  const fs::path sample = work / "killed.txt";
  WriteMemoSample(sample, static_cast<std::size_t>(sizeMiB) << 20, SampleEncoding::Utf8);
  const fs::path ours = PrepareCopy(options.noruteka, work / "killed-ours", sample);
  const fs::path folder = ours.parent_path();
  // The folder as a first start finds it: the program and test.txt, nothing else.
  const auto afresh = [&] {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path() != ours) fs::remove_all(entry.path());
    }
    fs::copy_file(sample, folder / "test.txt");
  };
  // A run that opens the memo, types keys at its end, waits past the recovery's second and is killed.
  const auto killedAfter = [&](int keys) {
    afresh();
    RunningProgram running(ours, {});
    const Shown shown = WaitForPicture(screen, running, kFirstLines, &ShowsInk);
    if (shown.window == 0 || WaitForIdle(running) < 0) return false;
    if (keys > 0) {
      screen.Click(shown.window, 300, 250);
      screen.PressChord({XK_Control_L, XK_End});
      for (int key = 0; key < keys; ++key) screen.PressChord({XK_k});
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    running.Kill();
    return true;
  };
  Values plainIdle, plainPeak, quietIdle, quietPeak, keysIdle, keysPeak;
  const auto measure = [&](Values& idle, Values& peak) {
    const MemoRun run = RunMemo(screen, ours, {}, std::nullopt, sample);
    if (!run.ok) {
      ++idle.failures, ++peak.failures;
      return;
    }
    idle.Add(run.idleMs), peak.Add(run.openPeakMiB);
  };
  for (int round = 0; round < options.bigRuns; ++round) {
    afresh();
    measure(plainIdle, plainPeak);
    if (killedAfter(0)) measure(quietIdle, quietPeak);
    if (killedAfter(10)) measure(keysIdle, keysPeak);
  }
  fs::remove_all(folder);
  fs::remove(sample);
  PrintHeader();
  PrintRow(name + " after a kill, no edit: open idle ms", quietIdle, "plain open", plainIdle);
  PrintRow(name + " after a kill, no edit: peak MiB", quietPeak, "plain open", plainPeak);
  PrintRow(name + " after a kill, 10 keys: open idle ms", keysIdle, "plain open", plainIdle);
  PrintRow(name + " after a kill, 10 keys: peak MiB", keysPeak, "plain open", plainPeak);
  std::fflush(stdout);
  return !AnyFailed({&plainIdle, &quietIdle, &keysIdle});
}

// Keys in the large UTF-8 memo, each against the same key in a one-line memo and in the widget alone
// (the memo's editor in a bare window, given the same large text); the key at the end also with the
// recovery off. Every timed run starts from a fresh folder, and a run whose key's effect is on the
// screen before the key counts as failed.
bool TypingCase(Screen& screen, const Options& options, const fs::path& work, int sizeMiB) {
  const fs::path sample = work / "typing.txt";
  WriteMemoSample(sample, static_cast<std::size_t>(sizeMiB) << 20, SampleEncoding::Utf8);
  const fs::path small = work / "typing-small.txt";
  testkit::WriteBytes(small, "a note of one line");
  int runNumber = 0;
  // A fresh copy of the program beside a fresh copy of its test.txt, in a folder of its own.
  const auto preparer = [&](const fs::path& program, const fs::path& memoFile) -> PreparedProgram {
    return [&, program, memoFile] {
      return PrepareCopy(program, work / ("run-" + std::to_string(++runNumber)), memoFile);
    };
  };
  struct Program {
    const char* name;
    PreparedProgram prepare;
    bool awaitInk;
  };
  const Program large{"large", preparer(options.noruteka, sample), true};
  const Program oneLine{"one-line memo", preparer(options.noruteka, small), true};
  const Program widget{"widget alone", preparer(options.bareEditor, sample), true};
  // The large memo with every recovery slot held by others from the start: it records no edit.
  std::optional<RecoveryHeld> held;
  const Program recoveryOff{"recovery off",
                            [&] {
                              const fs::path program = large.prepare();
                              held.emplace(program.parent_path());
                              return program;
                            },
                            true};
  const TypedKey keys[] = {
      {"a key at the end", {{XK_Control_L, XK_End}}, {{XK_w}}},
      // Enter alone moves only the blinking caret where the text ends in a break: a key follows it.
      {"Enter and a key at the end", {{XK_Control_L, XK_End}}, {{XK_Return}, {XK_w}}},
      // Backspace takes back a key typed before it, which leaves the screen as it was.
      {"Backspace at the end", {{XK_Control_L, XK_End}, {XK_w}}, {{XK_BackSpace}}},
      {"a key at the start", {{XK_Control_L, XK_Home}}, {{XK_w}}},
      {"Ctrl+End and a key", {}, {{XK_Control_L, XK_End}, {XK_w}}},
  };
  bool ok = true;
  PrintHeader();
  for (const TypedKey& key : keys) {
    const TypedSignature largeSignature = FindTypedSignature(screen, large.prepare, {}, large.awaitInk, key);
    const TypedSignature smallSignature = FindTypedSignature(screen, oneLine.prepare, {}, oneLine.awaitInk, key);
    const TypedSignature widgetSignature = FindTypedSignature(screen, widget.prepare, {}, widget.awaitInk, key);
    Values largeMs, smallMs, widgetMs, offMs;
    int shownBefore = 0;
    const auto run = [&](const Program& program, const TypedSignature& signature, Values& ms) {
      const TypedRun typed = TypeMs(screen, program.prepare, {}, program.awaitInk, key, signature);
      if (typed.ms) {
        ms.Add(*typed.ms);
        return;
      }
      ++ms.failures;
      if (typed.shownBefore) ++shownBefore;
    };
    const bool withRecoveryOff = &key == &keys[0];
    for (int round = 0; round < options.bigRuns; ++round) {
      if (round % 2 == 0) run(large, largeSignature, largeMs);
      run(oneLine, smallSignature, smallMs);
      run(widget, widgetSignature, widgetMs);
      if (withRecoveryOff) {
        run(recoveryOff, largeSignature, offMs);
        held.reset();
      }
      if (round % 2 == 1) run(large, largeSignature, largeMs);
    }
    const std::string figure = "utf8 " + std::to_string(sizeMiB) + " MiB: " + key.name + ", ms";
    PrintRow(figure, largeMs, "one-line memo", smallMs);
    PrintRow(figure, largeMs, "widget alone", widgetMs);
    if (withRecoveryOff) PrintRow(figure, largeMs, "recovery off", offMs);
    if (shownBefore > 0)
      std::printf("  %d runs failed: the key's effect was on the screen before the key\n", shownBefore);
    std::fflush(stdout);
    ok = ok && !AnyFailed({&largeMs, &smallMs, &widgetMs}) && (!withRecoveryOff || offMs.failures == 0);
  }
  // The first ten keys after an open and after a recovered start, beside the one-line memo's.
  std::printf("the first ten keys at the end, each to its change on screen, ms (median of %d runs per key):\n",
              options.bigRuns);
  const auto firstKeys = [&](const char* name, const PreparedProgram& prepare, bool recovered) {
    std::vector<Values> perKey(10);
    for (int round = 0; round < options.bigRuns; ++round) {
      const std::vector<double> keys = FirstKeysMs(screen, prepare, recovered);
      for (std::size_t k = 0; k < perKey.size(); ++k) {
        if (k < keys.size()) {
          perKey[k].Add(keys[k]);
        } else {
          ++perKey[k].failures;
        }
      }
    }
    std::printf("  %-40s", name);
    double worst = 0;
    for (const Values& key : perKey) {
      const double median = key.values.empty() ? 0 : Median(key.values);
      worst = std::max(worst, median);
      std::printf(" %5.1f%s", median, key.failures > 0 ? "!" : "");
    }
    std::printf("   worst %.1f\n", worst);
    std::fflush(stdout);
    for (const Values& key : perKey) ok = ok && key.failures == 0;
  };
  firstKeys("one-line memo, opened", oneLine.prepare, false);
  firstKeys(("utf8 " + std::to_string(sizeMiB) + " MiB, opened").c_str(), large.prepare, false);
  firstKeys(("utf8 " + std::to_string(sizeMiB) + " MiB, recovered start").c_str(), large.prepare, true);
  fs::remove(sample);
  fs::remove(small);
  return ok;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  // The programs' first frames are told from the black root; the programs and the Screen find the
  // server through DISPLAY.
  const testkit::XvfbServer xvfb({.root = testkit::XvfbRoot::Black});
  setenv("DISPLAY", xvfb.Display().c_str(), 1);
  std::printf("Xvfb on %s\n", xvfb.Display().c_str());
  Screen screen;
  const testkit::TempDir work("bench");
  bool ok = true;
  const auto chosen = [&](const char* name) { return options.cases.count(name) > 0; };
  if (chosen("startup")) ok = StartupCase(screen, options, work.Path()) && ok;
  if (chosen("utf8") || chosen("utf16") || chosen("cp932")) {
    const Values emptyPeak = EmptyWindowPeak(screen, options, work.Path());
    for (const int sizeMiB : options.sizesMiB) {
      for (const SampleEncoding encoding : {SampleEncoding::Utf8, SampleEncoding::Utf16LE, SampleEncoding::Cp932}) {
        if (chosen(EncodingName(encoding).c_str())) {
          ok = MemoCase(screen, options, work.Path(), encoding, sizeMiB, emptyPeak) && ok;
        }
      }
    }
  }
  if (chosen("typing")) ok = TypingCase(screen, options, work.Path(), options.sizesMiB.back()) && ok;
  if (chosen("killed")) ok = KilledRunCase(screen, options, work.Path(), options.sizesMiB.back()) && ok;
  PrintLegend(options.close == CloseBy::WindowManager ? "WM_DELETE_WINDOW through Xlib" : "SIGTERM");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace noruteka::bench

int main(int argc, char** argv) {
  try {
    return noruteka::bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "startup_bench: %s\n", error.what());
    return 2;
  }
}

// Whole-program figures under X: exec to the first painted frame, and to a large memo on screen, with peak memory.
//
// startup_bench --noruteka PATH --bare-window PATH --bare-memo PATH [--runs N] [--big-runs N] [--sizes MB,MB]
// DISPLAY names an X server whose root is black (Xvfb -br) and that runs no window manager. Each program
// is copied into a directory of its own beside a prepared test.txt, started, watched from outside
// through Xlib, and killed with SIGKILL once the awaited picture is on screen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace noruteka::bench {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// How often the screen is looked at while a program starts.
constexpr auto kPollInterval = std::chrono::microseconds(1000);
constexpr auto kRunTimeout = std::chrono::seconds(120);

// The main form's client size at 96 dpi, and where its parts are.
constexpr int kClientWidth = 604;
constexpr int kClientHeight = 389;
// A point of the bottom bar clear of its bevel and buttons (the bare window's background there).
constexpr int kBarX = 10;
constexpr int kBarY = kClientHeight - 10;
// The first lines of the memo (top at 168), right of where "Memo1" or a caret could be.
constexpr int kInkX = 120, kInkY = 170, kInkWidth = 300, kInkHeight = 24;
// Pixels different from the rectangle's commonest colour that make it "text shown".
constexpr int kInkPixels = 30;

struct Rect {
  int x, y, width, height;
};

// A directory removed with everything in it when the object goes.
class TempDir {
public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "noruteka-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

// A memo file of about `bytes` bytes: UTF-8 mark, lines of 80 characters (a few of them Japanese), CR LF.
void WriteTestText(const fs::path& file, std::size_t bytes) {
  std::string text = "\xEF\xBB\xBF";
  text.reserve(bytes + 128);
  for (unsigned line = 0; text.size() < bytes; ++line) {
    char number[16];
    std::snprintf(number, sizeof number, "%07u ", line % 10000000u);
    std::string row = number;
    // Five Japanese characters and a blank: 14 characters so far.
    row += "\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE3\x83\xA1\xE3\x83\xA2 ";
    static const char kWords[] = "the quick brown fox jumps over the lazy dog 0123456789 ";
    for (unsigned characters = 14; characters < 80; ++characters) {
      row += kWords[(line + characters) % (sizeof kWords - 1)];
    }
    text += row;
    text += "\r\n";
  }
  text.resize(std::max<std::size_t>(bytes, 3));
  // The file ends with a whole line.
  const std::size_t lastBreak = text.rfind("\r\n");
  if (lastBreak != std::string::npos) text.resize(lastBreak + 2);
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A copy of a program in a directory of its own, beside a copy of a memo file.
fs::path PrepareCopy(const fs::path& program, const fs::path& directory, const fs::path& memoFile) {
  fs::create_directories(directory);
  const fs::path copy = directory / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  if (!memoFile.empty()) fs::copy_file(memoFile, directory / "test.txt", fs::copy_options::overwrite_existing);
  return copy;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The X side: finding a process's window and reading its pixels.
class Screen {
public:
  Screen() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) throw std::runtime_error("cannot open the display (DISPLAY unset?)");
    // A window that goes away between two requests is not an error here.
    XSetErrorHandler(&IgnoreXErrors);
    pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
  }
  ~Screen() { XCloseDisplay(display_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The mapped top-level window of pid, or 0.
  Window MappedWindowOf(pid_t pid) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      if (PidOf(children[i]) != pid) continue;
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display_, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
          !attributes.override_redirect) {
        found = children[i];
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  // The pixels of a rectangle of the window; empty when the window cannot be read.
  std::vector<unsigned long> Pixels(Window window, Rect rect) {
    XImage* image = XGetImage(display_, window, rect.x, rect.y, static_cast<unsigned>(rect.width),
                              static_cast<unsigned>(rect.height), AllPlanes, ZPixmap);
    std::vector<unsigned long> pixels;
    if (image == nullptr) return pixels;
    pixels.reserve(static_cast<std::size_t>(rect.width * rect.height));
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) pixels.push_back(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return pixels;
  }

  void Size(Window window, int& width, int& height) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    width = attributes.width;
    height = attributes.height;
  }

private:
  long PidOf(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display_, window, pidAtom_, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1) {
      pid = *reinterpret_cast<long*>(data);
    }
    if (data != nullptr) XFree(data);
    return pid;
  }

  Display* display_;
  Atom pidAtom_ = None;
};

using Picture = std::function<bool(const std::vector<unsigned long>&)>;

struct RunResult {
  bool ok = false;
  double mappedMs = 0;  // exec to the window mapped
  double shownMs = 0;   // exec to the awaited picture in the probe rectangle
  double peakMiB = 0;   // the largest resident set of the whole run
  double cpuMs = 0;     // user and system time of the whole run (it idles once the picture is up)
  std::vector<unsigned long> pixels;  // the probe rectangle as last seen
};

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the program in its own directory on the X server, its output discarded.
pid_t Start(const fs::path& program) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    if (chdir(program.parent_path().c_str()) != 0) _exit(127);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Starts the program, waits for its window and for the picture in the probe rectangle, waits `linger`
// more, and kills it; the peak memory comes from the kernel's account of the reaped child.
RunResult RunOnce(Screen& screen, const fs::path& program, Rect probe, const Picture& awaited,
                  std::chrono::milliseconds linger) {
  RunResult result;
  const auto start = Clock::now();
  const pid_t pid = Start(program);
  Window window = 0;
  bool exited = false;
  rusage usage{};
  int status = 0;
  while (Clock::now() - start < kRunTimeout) {
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      exited = true;
      break;
    }
    if (window == 0) {
      window = screen.MappedWindowOf(pid);
      if (window != 0) result.mappedMs = MillisecondsSince(start);
    }
    if (window != 0) {
      result.pixels = screen.Pixels(window, probe);
      if (!result.pixels.empty() && awaited(result.pixels)) {
        result.shownMs = MillisecondsSince(start);
        result.ok = true;
        break;
      }
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  if (!exited) {
    if (result.ok) std::this_thread::sleep_for(linger);
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
  }
  result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const auto milliseconds = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
  result.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
  if (!result.ok) {
    std::fprintf(stderr, "  %s: %s\n", program.filename().c_str(),
                 exited ? "ended before showing the awaited picture" : "timed out");
  }
  return result;
}

// The rectangle shows text: enough pixels differ from its commonest colour. An unpainted window (the
// black root showing through) and an empty editor are both of one colour.
bool ShowsInk(const std::vector<unsigned long>& pixels) {
  std::map<unsigned long, int> counts;
  for (unsigned long pixel : pixels) ++counts[pixel];
  int commonest = 0;
  for (const auto& [pixel, count] : counts) commonest = std::max(commonest, count);
  return static_cast<int>(pixels.size()) - commonest >= kInkPixels;
}

struct Series {
  std::string label;
  std::vector<double> mappedMs;
  std::vector<double> shownMs;
  std::vector<double> peakMiB;
  std::vector<double> cpuMs;
  int failures = 0;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Record(Series& series, const RunResult& result) {
  if (!result.ok) {
    ++series.failures;
    return;
  }
  series.mappedMs.push_back(result.mappedMs);
  series.shownMs.push_back(result.shownMs);
  series.peakMiB.push_back(result.peakMiB);
  series.cpuMs.push_back(result.cpuMs);
}

// Runs the two programs alternately, `runs` times each, the order swapped every round.
void RunPair(Screen& screen, const fs::path& ours, const fs::path& floor, Rect probe, const Picture& oursAwaited,
             const Picture& floorAwaited, int runs, Series& oursSeries, Series& floorSeries) {
  for (int round = 0; round < runs; ++round) {
    const auto linger = std::chrono::milliseconds(200);
    if (round % 2 == 0) {
      Record(oursSeries, RunOnce(screen, ours, probe, oursAwaited, linger));
      Record(floorSeries, RunOnce(screen, floor, probe, floorAwaited, linger));
    } else {
      Record(floorSeries, RunOnce(screen, floor, probe, floorAwaited, linger));
      Record(oursSeries, RunOnce(screen, ours, probe, oursAwaited, linger));
    }
  }
}

// The colour the probe pixel settles on once the program is up (and, for the record, the one it had
// when the window was first mapped).
unsigned long SettledColour(Screen& screen, const fs::path& program, Rect probe) {
  const RunResult first = RunOnce(
      screen, program, probe, [](const std::vector<unsigned long>&) { return true; }, std::chrono::milliseconds(0));
  std::optional<unsigned long> settled;
  const pid_t pid = Start(program);
  const auto start = Clock::now();
  Window window = 0;
  while (window == 0 && Clock::now() - start < kRunTimeout) {
    window = screen.MappedWindowOf(pid);
    std::this_thread::sleep_for(kPollInterval);
  }
  if (window != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int width = 0, height = 0;
    screen.Size(window, width, height);
    const std::vector<unsigned long> pixels = screen.Pixels(window, probe);
    if (!pixels.empty()) settled = pixels.front();
    std::printf("  %-12s window %d x %d, probe pixel at map %06lx, settled %06lx\n",
                program.filename().c_str(), width, height, first.pixels.empty() ? 0ul : first.pixels.front(),
                settled.value_or(0));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  if (!settled) throw std::runtime_error("no window from " + program.string());
  return *settled;
}

void PrintSeries(const std::string& caseName, const Series& series) {
  std::vector<double> sorted = series.shownMs;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.empty()) {
    std::printf("%-16s %-12s %4d runs, all failed\n", caseName.c_str(), series.label.c_str(), series.failures);
    return;
  }
  std::printf("%-16s %-12s %4zu %10.1f %8.1f %8.1f %10.1f %8.1f %9.1f%s\n", caseName.c_str(),
              series.label.c_str(), sorted.size(), Median(sorted), sorted.front(), sorted.back(),
              Median(series.mappedMs), Median(series.cpuMs), Median(series.peakMiB),
              series.failures > 0 ? "  (some runs failed)" : "");
}

void PrintRatio(const Series& ours, const Series& floor, double bar) {
  const double time = Median(ours.shownMs) / std::max(Median(floor.shownMs), 1e-9);
  const double cpu = Median(ours.cpuMs) / std::max(Median(floor.cpuMs), 1e-9);
  const double memory = Median(ours.peakMiB) / std::max(Median(floor.peakMiB), 1e-9);
  std::printf("%-16s %-12s %4s %9.2fx %28s %7.2fx %8.2fx", "", "ratio", "", time, "", cpu, memory);
  if (bar > 0) std::printf("   bar %.1fx: %s", bar, time <= bar ? "met" : "NOT met");
  std::printf("\n");
}

struct Options {
  fs::path noruteka, bareWindow, bareMemo;
  int runs = 11;
  int bigRuns = 5;
  std::vector<int> sizesMiB = {10, 50};
};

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
    } else if (name == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--big-runs") {
      options.bigRuns = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--sizes") {
      options.sizesMiB.clear();
      for (std::size_t at = 0; at < value.size();) {
        const std::size_t comma = value.find(',', at);
        options.sizesMiB.push_back(std::atoi(value.substr(at, comma - at).c_str()));
        at = comma == std::string::npos ? value.size() : comma + 1;
      }
    } else {
      throw std::runtime_error("unknown option " + name);
    }
  }
  if (options.noruteka.empty() || options.bareWindow.empty() || options.bareMemo.empty()) {
    throw std::runtime_error("usage: startup_bench --noruteka PATH --bare-window PATH --bare-memo PATH "
                             "[--runs N] [--big-runs N] [--sizes MB,MB]");
  }
  return options;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  Screen screen;
  TempDir work;

  // Start-up: exec to the first painted frame, the probe a point of the bottom bar.
  const fs::path smallText = work.Path() / "small.txt";
  WriteTestText(smallText, 1024);
  const fs::path ours = PrepareCopy(options.noruteka, work.Path() / "ours", smallText);
  const fs::path bare = PrepareCopy(options.bareWindow, work.Path() / "bare", fs::path());
  const Rect bar{kBarX, kBarY, 1, 1};
  std::printf("calibration (one untimed run each, then the colour the probe settles on):\n");
  const unsigned long oursColour = SettledColour(screen, ours, bar);
  const unsigned long bareColour = SettledColour(screen, bare, bar);
  Series oursStart{"noruteka", {}, {}, {}, {}, 0};
  Series bareStart{"bare window", {}, {}, {}, {}, 0};
  RunPair(
      screen, ours, bare, bar, [oursColour](const auto& pixels) { return pixels.front() == oursColour; },
      [bareColour](const auto& pixels) { return pixels.front() == bareColour; }, options.runs, oursStart, bareStart);

  // Large memos: exec to the first lines of the text in the memo, and the peak resident set.
  std::vector<std::pair<std::string, std::pair<Series, Series>>> big;
  for (int sizeMiB : options.sizesMiB) {
    const fs::path text = work.Path() / ("text-" + std::to_string(sizeMiB) + ".txt");
    WriteTestText(text, static_cast<std::size_t>(sizeMiB) << 20);
    const fs::path oursBig = PrepareCopy(options.noruteka, work.Path() / ("ours-" + std::to_string(sizeMiB)), text);
    const fs::path floorBig = PrepareCopy(options.bareMemo, work.Path() / ("floor-" + std::to_string(sizeMiB)), text);
    fs::remove(text);
    Series oursSeries{"noruteka", {}, {}, {}, {}, 0};
    Series floorSeries{"floor", {}, {}, {}, {}, 0};
    RunPair(screen, oursBig, floorBig, Rect{kInkX, kInkY, kInkWidth, kInkHeight}, &ShowsInk, &ShowsInk,
            options.bigRuns, oursSeries, floorSeries);
    big.push_back({std::to_string(sizeMiB) + " MiB memo", {oursSeries, floorSeries}});
    fs::remove_all(oursBig.parent_path());
    fs::remove_all(floorBig.parent_path());
  }

  std::printf("\n%-16s %-12s %4s %10s %8s %8s %10s %8s %9s\n", "case", "program", "runs", "median ms", "min", "max",
              "mapped ms", "cpu ms", "peak MiB");
  PrintSeries("start-up 1 KiB", oursStart);
  PrintSeries("", bareStart);
  PrintRatio(oursStart, bareStart, 1.3);
  for (const auto& [caseName, pair] : big) {
    PrintSeries(caseName, pair.first);
    PrintSeries("", pair.second);
    PrintRatio(pair.first, pair.second, 0);
  }
  std::printf("\nms: exec to the probe showing the first painted frame (start-up: a point of the bottom bar in\n"
              "its settled colour) or the first lines of the text (memos); mapped: exec to the window mapped\n"
              "(medians); cpu: user + system time of the run, which idles once it is up, median; peak: the\n"
              "child's largest resident set (ru_maxrss), median; ratio: noruteka / floor, of the medians.\n");
  const bool anyFailed = oursStart.failures + bareStart.failures > 0 ||
                         std::any_of(big.begin(), big.end(), [](const auto& entry) {
                           return entry.second.first.failures + entry.second.second.failures > 0;
                         });
  return anyFailed ? 1 : 0;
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

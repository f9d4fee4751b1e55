// The measured runs of a window's first picture and of a large memo opened, closed and saved.
#include "program_runs.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <sys/wait.h>

#include "memo_samples.h"
#include "testkit/server_process.h"

namespace noruteka::bench {
namespace {

// Sleep between probe reads, so a picture time lands at most about one interval plus one read
// after the pixels change.
constexpr auto kPollInterval = std::chrono::microseconds(1000);
// WaitForPicture and WaitForIdle measure this from exec (Started()); RunMemo measures it from the
// close request.
constexpr auto kRunTimeout = std::chrono::seconds(120);
// Quiet for this long counts as idle: longer than a repaint, shorter than a caret's blink.
constexpr auto kQuietPeriod = std::chrono::milliseconds(300);

// Writes only the program's file name and the message to stderr, indented, so the figure rows on
// stdout stay apart.
void Complain(const std::filesystem::path& program, const char* what) {
  std::fprintf(stderr, "  %s: %s\n", program.filename().c_str(), what);
}

}  // namespace

// Counts each colour and sets the commonest against the rest. A 300×24 probe has 7200 pixels; with
// 7180 of them the background, 20 differ, which is under 30, so the result is false. An empty
// vector also gives false (0 − 0 < 30).
bool ShowsInk(const std::vector<unsigned long>& pixels) {
  constexpr int kInkPixels = 30;
  std::map<unsigned long, int> counts;
  for (unsigned long pixel : pixels) ++counts[pixel];
  int commonest = 0;
  for (const auto& [pixel, count] : counts) commonest = std::max(commonest, count);
  return static_cast<int>(pixels.size()) - commonest >= kInkPixels;
}

// Finds the mapped window first and stamps mappedMs once; from then on each poll reads the probe.
// An empty read means the window cannot be read yet and is polled again. shown.window is set only
// on success, so a failed wait returns window 0 with the last pixels seen.
Shown WaitForPicture(Screen& screen, RunningProgram& program, Rect probe, const Picture& awaited) {
  Shown shown;
  Window window = 0;
  while (Clock::now() - program.Started() < kRunTimeout && !program.Ended()) {
    if (window == 0) {
      window = screen.MappedWindowOf(program.Pid());
      if (window != 0) shown.mappedMs = MillisecondsSince(program.Started());
    }
    if (window != 0) {
      shown.pixels = screen.Pixels(window, probe);
      if (!shown.pixels.empty() && awaited(shown.pixels)) {
        shown.shownMs = MillisecondsSince(program.Started());
        shown.window = window;
        return shown;
      }
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  Complain(program.Program(), program.Ended() ? "ended before showing the awaited picture" : "timed out");
  return shown;
}

// Every change in the process's tick count restarts the quiet period. The result is the moment the
// last change was seen; with no change at all, it is the moment of the call. Returns −1 if the
// process ends or the run timeout passes first.
double WaitForIdle(RunningProgram& program) {
  long ticks = program.CpuTicks();
  auto lastBusy = Clock::now();
  while (Clock::now() - lastBusy < kQuietPeriod) {
    if (program.Ended() || Clock::now() - program.Started() > kRunTimeout) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const long now = program.CpuTicks();
    if (now != ticks) {
      ticks = now;
      lastBusy = Clock::now();
    }
  }
  return std::chrono::duration<double, std::milli>(lastBusy - program.Started()).count();
}

// The program is killed only after `linger`, and peak and processor time are read after Kill. So
// they come from the reaped process's rusage and include the linger.
PictureRun RunUntilPicture(Screen& screen, const std::filesystem::path& program, const Environment& environment,
                           Rect probe, const Picture& awaited, std::chrono::milliseconds linger) {
  PictureRun result;
  RunningProgram running(program, environment);
  const Shown shown = WaitForPicture(screen, running, probe, awaited);
  result.pixels = shown.pixels;
  result.mappedMs = shown.mappedMs;
  if (shown.window != 0) {
    result.ok = true;
    result.shownMs = shown.shownMs;
    std::this_thread::sleep_for(linger);
  }
  running.Kill();
  result.peakMiB = running.PeakMiB();
  result.cpuMs = running.CpuMs();
  return result;
}

// Traces each step of a memo run; every early return leaves ok false.
MemoRun RunMemo(Screen& screen, const std::filesystem::path& program, const Environment& environment,
                std::optional<CloseBy> close, const std::filesystem::path& original) {
  MemoRun result;
  RunningProgram running(program, environment);
  const Shown shown = WaitForPicture(screen, running, kFirstLines, &ShowsInk);
  if (shown.window == 0) return result;
  result.inkMs = shown.shownMs;
  const double idle = WaitForIdle(running);
  if (idle < 0) {
    Complain(program, "ended while opening");
    return result;
  }
  // Guards against an idle time earlier than the first lines on screen.
  result.idleMs = std::max(idle, result.inkMs);
  // Read while the process still runs, so this is VmHWM before any close or save.
  result.openPeakMiB = running.PeakMiB();
  if (!close) {
    running.Kill();
    result.peakMiB = running.PeakMiB();
    result.ok = true;
    return result;
  }
  // Taken before the request is sent, so closeMs includes delivery of the close request.
  const auto requested = Clock::now();
  if (*close == CloseBy::WindowManager) {
    screen.RequestClose(shown.window);
  } else {
    kill(running.Pid(), SIGTERM);
  }
  // The close wait has its own full timeout, counted from the request.
  if (!running.WaitForEnd(std::chrono::duration_cast<std::chrono::milliseconds>(kRunTimeout))) {
    Complain(program, "did not end after the close request");
    return result;
  }
  result.closeMs = MillisecondsSince(requested);
  result.peakMiB = running.PeakMiB();
  const int status = running.ExitStatus();
  // Only a normal exit with status 0 counts as a finished save.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Complain(program, "ended with an error status after the close request");
    return result;
  }
  // The program runs in its own directory, so its test.txt sits beside the program copy.
  const std::filesystem::path saved = program.parent_path() / "test.txt";
  result.sameBytes = SameBytes(saved, original);
  if (!result.sameBytes) {
    Complain(program, "ERROR: test.txt was not written back byte for byte");
    // The next run starts from the original again.
    std::filesystem::copy_file(original, saved, std::filesystem::copy_options::overwrite_existing);
  }
  result.ok = true;
  return result;
}

// The paths go in as $0 and $1, so the shell script needs no quoting of them. The time includes
// starting the shell. The copy is removed before the status check, so a failure leaves no copy
// behind.
double CopyAndSyncMs(const std::filesystem::path& file) {
  const std::filesystem::path copy = file.parent_path() / "cp-sync-copy";
  const auto start = Clock::now();
  const pid_t pid = testkit::StartProcess({.command = {"/bin/sh", "-c", "cp -- \"$0\" \"$1\" && sync", file, copy}});
  int status = 0;
  waitpid(pid, &status, 0);
  const double milliseconds = MillisecondsSince(start);
  std::filesystem::remove(copy);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("cp && sync failed");
  return milliseconds;
}

}  // namespace noruteka::bench

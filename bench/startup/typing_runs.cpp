// Keys typed into a memo, each run from a fresh folder, timed from the key to its effect on screen.
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <X11/keysym.h>

#include "program_runs.h"

namespace noruteka::bench {
namespace {

// Where the memo is clicked to take the focus (the focus starts on a button), and the key typed.
constexpr int kClickX = 300, kClickY = 250;
// The memo's text, inside its frame and clear of its scroll bars: a key's signature is what it does
// to the text. The scroll bars follow the widest line on a timer of the editor's own, later.
constexpr Rect kMemoText{kMemoArea.x + 2, kMemoArea.y + 2, kMemoArea.width - 24, kMemoArea.height - 24};
// Steady means the same in every one of these looks, spread over more than a caret's blink.
constexpr int kLooks = 7;
constexpr auto kLookInterval = std::chrono::milliseconds(250);

// The program up, its memo idle, then clicked and idle again: the state every typing run starts from.
Window OpenAndFocus(Screen& screen, RunningProgram& running, bool awaitInk) {
  const Picture any = [](const std::vector<unsigned long>&) { return true; };
  const Shown shown = WaitForPicture(screen, running, kFirstLines, awaitInk ? Picture(&ShowsInk) : any);
  if (shown.window == 0 || WaitForIdle(running) < 0) return 0;
  screen.Click(shown.window, kClickX, kClickY);
  if (WaitForIdle(running) < 0) return 0;
  return shown.window;
}

void Press(Screen& screen, const std::vector<std::vector<unsigned long>>& chords) {
  for (const auto& chord : chords) screen.PressChord(chord);
}

bool SignatureShown(Screen& screen, Window window, const TypedSignature& signature) {
  const std::vector<unsigned long> pixels = screen.Pixels(window, signature.box);
  return !pixels.empty() && std::all_of(signature.pixels.begin(), signature.pixels.end(),
                                        [&](const auto& pixel) { return pixels[pixel.first] == pixel.second; });
}

// The program from a fresh folder, removed once the run is over.
class FreshRun {
public:
  explicit FreshRun(const PreparedProgram& prepare) : program_(prepare()) {}
  ~FreshRun() {
    std::error_code ignored;
    std::filesystem::remove_all(program_.parent_path(), ignored);
  }
  FreshRun(const FreshRun&) = delete;
  FreshRun& operator=(const FreshRun&) = delete;
  const std::filesystem::path& Program() const noexcept { return program_; }

private:
  std::filesystem::path program_;
};

// The memo area's pixels where every look agrees, and a mark where they do not.
struct Steady {
  std::vector<unsigned long> pixels;
  std::vector<bool> steady;
};

Steady LookSteadily(Screen& screen, Window window) {
  Steady result;
  for (int look = 0; look < kLooks; ++look) {
    std::this_thread::sleep_for(kLookInterval);
    const std::vector<unsigned long> pixels = screen.Pixels(window, kMemoText);
    if (pixels.empty()) throw std::runtime_error("cannot read the memo's pixels");
    if (look == 0) {
      result.pixels = pixels;
      result.steady.assign(pixels.size(), true);
    }
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      if (pixels[i] != result.pixels[i]) result.steady[i] = false;
    }
  }
  return result;
}

}  // namespace

TypedSignature FindTypedSignature(Screen& screen, const PreparedProgram& prepare, const Environment& environment,
                                  bool awaitInk, const TypedKey& key) {
  const FreshRun fresh(prepare);
  RunningProgram running(fresh.Program(), environment);
  const Window window = OpenAndFocus(screen, running, awaitInk);
  if (window == 0) throw std::runtime_error("no memo to type into from " + fresh.Program().string());
  Press(screen, key.before);
  WaitForIdle(running);
  const Steady before = LookSteadily(screen, window);
  Press(screen, key.timed);
  WaitForIdle(running);
  const Steady after = LookSteadily(screen, window);

  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.pixels.size(); ++i) {
    if (before.steady[i] && after.steady[i] && before.pixels[i] != after.pixels[i]) changed.push_back(i);
  }
  if (changed.empty()) throw std::runtime_error(key.name + " never showed in " + fresh.Program().string());
  // The bounding box keeps the timed runs' looks small.
  int left = kMemoText.width, top = kMemoText.height, right = 0, bottom = 0;
  for (const std::size_t i : changed) {
    const int x = static_cast<int>(i % kMemoText.width), y = static_cast<int>(i / kMemoText.width);
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  TypedSignature signature;
  signature.box = Rect{kMemoText.x + left, kMemoText.y + top, right - left + 1, bottom - top + 1};
  for (const std::size_t i : changed) {
    const int x = static_cast<int>(i % kMemoText.width) - left, y = static_cast<int>(i / kMemoText.width) - top;
    signature.pixels.emplace_back(static_cast<std::size_t>(y * signature.box.width + x), after.pixels[i]);
  }
  return signature;
}

TypedRun TypeMs(Screen& screen, const PreparedProgram& prepare, const Environment& environment, bool awaitInk,
                const TypedKey& key, const TypedSignature& signature) {
  const FreshRun fresh(prepare);
  RunningProgram running(fresh.Program(), environment);
  const Window window = OpenAndFocus(screen, running, awaitInk);
  if (window == 0) return {};
  Press(screen, key.before);
  if (WaitForIdle(running) < 0) return {};
  // Let the click's repaint and any caret blink settle the same way in every run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TypedRun run;
  if (SignatureShown(screen, window, signature)) {
    run.shownBefore = true;
    return run;
  }
  const auto start = Clock::now();
  Press(screen, key.timed);
  while (Clock::now() - start < std::chrono::seconds(60)) {
    if (SignatureShown(screen, window, signature)) {
      run.ms = MillisecondsSince(start);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return run;
}

std::vector<double> FirstKeysMs(Screen& screen, const PreparedProgram& prepare, bool recovered) {
  const FreshRun fresh(prepare);
  if (recovered) {
    RunningProgram killed(fresh.Program(), {});
    if (OpenAndFocus(screen, killed, true) == 0) return {};
    Press(screen, {{XK_Control_L, XK_End}});
    for (int key = 0; key < 10; ++key) screen.PressChord({XK_k});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    killed.Kill();
  }
  RunningProgram running(fresh.Program(), {});
  const Window window = OpenAndFocus(screen, running, true);
  if (window == 0) return {};
  Press(screen, {{XK_Control_L, XK_End}});
  if (WaitForIdle(running) < 0) return {};
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<double> keys;
  for (int key = 0; key < 10; ++key) {
    // The caret was shown again by the last key, and blinks only after half a second of none.
    const std::vector<unsigned long> before = screen.Pixels(window, kMemoText);
    const auto start = Clock::now();
    screen.PressChord({XK_w});
    for (;;) {
      if (Clock::now() - start > std::chrono::seconds(10)) return {};
      const std::vector<unsigned long> now = screen.Pixels(window, kMemoText);
      if (!now.empty() && now != before) break;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    keys.push_back(MillisecondsSince(start));
    // The next key comes once this one is painted through, as a typist's next key would.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return keys;
}

}  // namespace noruteka::bench

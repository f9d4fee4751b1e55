// Typing at the end of a memo: Ctrl+End and one character, timed to the character on screen.
#include <algorithm>
#include <stdexcept>
#include <thread>

#include <X11/keysym.h>

#include "program_runs.h"

namespace noruteka::bench {
namespace {

// Where the memo is clicked to take the focus (the focus starts on a button), and the key typed.
constexpr int kClickX = 300, kClickY = 250;
constexpr unsigned long kTypedKey = XK_w;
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

void PressCtrlEndAndType(Screen& screen) {
  screen.PressChord({XK_Control_L, XK_End});
  screen.PressChord({kTypedKey});
}

// The memo area's pixels where every look agrees, and a mark where they do not.
struct Steady {
  std::vector<unsigned long> pixels;
  std::vector<bool> steady;
};

Steady LookSteadily(Screen& screen, Window window) {
  Steady result;
  for (int look = 0; look < kLooks; ++look) {
    std::this_thread::sleep_for(kLookInterval);
    const std::vector<unsigned long> pixels = screen.Pixels(window, kMemoArea);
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

TypedSignature FindTypedSignature(Screen& screen, const std::filesystem::path& program, const Environment& environment,
                                  bool awaitInk) {
  RunningProgram running(program, environment);
  const Window window = OpenAndFocus(screen, running, awaitInk);
  if (window == 0) throw std::runtime_error("no memo to type into from " + program.string());
  screen.PressChord({XK_Control_L, XK_End});
  WaitForIdle(running);
  const Steady before = LookSteadily(screen, window);
  screen.PressChord({kTypedKey});
  WaitForIdle(running);
  const Steady after = LookSteadily(screen, window);

  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < after.pixels.size(); ++i) {
    if (before.steady[i] && after.steady[i] && before.pixels[i] != after.pixels[i]) changed.push_back(i);
  }
  if (changed.empty()) throw std::runtime_error("the typed character never showed in " + program.string());
  // The bounding box keeps the timed runs' looks small.
  int left = kMemoArea.width, top = kMemoArea.height, right = 0, bottom = 0;
  for (const std::size_t i : changed) {
    const int x = static_cast<int>(i % kMemoArea.width), y = static_cast<int>(i / kMemoArea.width);
    left = std::min(left, x), right = std::max(right, x);
    top = std::min(top, y), bottom = std::max(bottom, y);
  }
  TypedSignature signature;
  signature.box = Rect{kMemoArea.x + left, kMemoArea.y + top, right - left + 1, bottom - top + 1};
  for (const std::size_t i : changed) {
    const int x = static_cast<int>(i % kMemoArea.width) - left, y = static_cast<int>(i / kMemoArea.width) - top;
    signature.pixels.emplace_back(static_cast<std::size_t>(y * signature.box.width + x), after.pixels[i]);
  }
  return signature;
}

std::optional<double> TypeAtEndMs(Screen& screen, const std::filesystem::path& program, const Environment& environment,
                                  bool awaitInk, const TypedSignature& signature) {
  RunningProgram running(program, environment);
  const Window window = OpenAndFocus(screen, running, awaitInk);
  if (window == 0) return std::nullopt;
  // Let the click's repaint and any caret blink settle the same way in every run.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = Clock::now();
  PressCtrlEndAndType(screen);
  while (Clock::now() - start < std::chrono::seconds(60)) {
    const std::vector<unsigned long> pixels = screen.Pixels(window, signature.box);
    const bool shown =
        !pixels.empty() && std::all_of(signature.pixels.begin(), signature.pixels.end(),
                                       [&](const auto& pixel) { return pixels[pixel.first] == pixel.second; });
    if (shown) return MillisecondsSince(start);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return std::nullopt;
}

}  // namespace noruteka::bench

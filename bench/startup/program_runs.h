// The measured runs of the bench: a window's first picture, a memo opened and closed, a key typed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "running_program.h"
#include "x_screen.h"

namespace noruteka::bench {

using Picture = std::function<bool(const std::vector<unsigned long>&)>;

// The memo as the main form places it (client coordinates), and its first lines, right of where
// "Memo1" or a caret could be.
constexpr Rect kMemoArea{0, 168, 604, 180};
constexpr Rect kFirstLines{120, 170, 300, 24};

// The rectangle shows text: enough pixels differ from its commonest colour. An unpainted window (the
// black root showing through) and an empty editor are both of one colour.
bool ShowsInk(const std::vector<unsigned long>& pixels);

// The program's window once mapped, and the exec-to-map and exec-to-picture times; window 0 when the
// program ended or timed out first.
struct Shown {
  Window window = 0;
  double mappedMs = 0, shownMs = 0;
  std::vector<unsigned long> pixels;  // the probe as last seen
};
Shown WaitForPicture(Screen& screen, RunningProgram& program, Rect probe, const Picture& awaited);
// Waits until the program has used no processor time for a while (caret blinks aside) and returns
// exec to the last time it did, in milliseconds; negative when it ended first.
double WaitForIdle(RunningProgram& program);

// Exec to the window mapped and to the awaited picture in the probe; then it lingers and is killed.
struct PictureRun {
  bool ok = false;
  double mappedMs = 0, shownMs = 0, peakMiB = 0, cpuMs = 0;
  std::vector<unsigned long> pixels;  // the probe as last seen
};
PictureRun RunUntilPicture(Screen& screen, const std::filesystem::path& program, const Environment& environment,
                           Rect probe, const Picture& awaited, std::chrono::milliseconds linger);

enum class CloseBy { WindowManager, Sigterm };

// A memo opened (exec to its first lines on screen, and to the program idle after them) and then either
// killed or closed (the close request to the process's end, with the save in between).
struct MemoRun {
  bool ok = false;
  double inkMs = 0, idleMs = 0;
  double openPeakMiB = 0;  // VmHWM once idle
  double closeMs = 0;
  double peakMiB = 0;     // the whole run's largest resident set, the save included
  bool sameBytes = true;  // test.txt afterwards holds the original's bytes
};
// `original` is the file test.txt was copied from; with no close, the program is killed once idle.
MemoRun RunMemo(Screen& screen, const std::filesystem::path& program, const Environment& environment,
                std::optional<CloseBy> close, const std::filesystem::path& original);

// Wall time of `cp file copy && sync` beside the file, the copy removed afterwards.
double CopyAndSyncMs(const std::filesystem::path& file);

// One kind of key typed into the memo: chords pressed untimed to bring the caret where the key goes,
// then the timed chords.
struct TypedKey {
  std::string name;
  std::vector<std::vector<unsigned long>> before;
  std::vector<std::vector<unsigned long>> timed;
};

// The pixels that tell that the typed key's effect is on screen, found once per memo and key by a
// slow, untimed run: those steady before and steady after the key, but different.
struct TypedSignature {
  Rect box{};                                                 // client coordinates
  std::vector<std::pair<std::size_t, unsigned long>> pixels;  // index in the box, colour after the key
};
// Each run starts the program from `prepare()`, a fresh copy of the program beside a fresh
// test.txt, so that no run finds what an earlier one left (a recovery log, a saved text).
using PreparedProgram = std::function<std::filesystem::path()>;
TypedSignature FindTypedSignature(Screen& screen, const PreparedProgram& prepare, const Environment& environment,
                                  bool awaitInk, const TypedKey& key);
// The timed chords, to the signature complete on screen. Nothing when it never is, and nothing when
// the signature is on screen already before them (the run would time nothing).
struct TypedRun {
  std::optional<double> ms;
  bool shownBefore = false;
};
TypedRun TypeMs(Screen& screen, const PreparedProgram& prepare, const Environment& environment, bool awaitInk,
                const TypedKey& key, const TypedSignature& signature);

// The first ten keys typed at the end (after Ctrl+End), each timed from its key to a change in the
// memo's text on screen; with `recovered`, in the start after a run that typed ten keys, waited past
// the recovery's second and was killed. Empty when a key never showed.
std::vector<double> FirstKeysMs(Screen& screen, const PreparedProgram& prepare, bool recovered);

}  // namespace noruteka::bench

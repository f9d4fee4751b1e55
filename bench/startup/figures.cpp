// The printed table of the whole-program benchmarks.
#include "figures.h"

#include <algorithm>
#include <cstdio>

namespace noruteka::bench {
namespace {

// Five left-aligned columns shared by the header and every row, so each figure lines up under its
// title; a value wider than its column pushes the rest of that row to the right.
constexpr const char* kRowFormat = "%-34s %-26s %-21s %-26s %s\n";

std::string Figure(const Values& series) {
  // With no values, a series that had failures reads "all runs failed" and one that never ran
  // reads "-".
  if (series.values.empty()) return series.failures > 0 ? "all runs failed" : "-";
  const auto [low, high] = std::minmax_element(series.values.begin(), series.values.end());
  char text[64];
  // Median and range: values {3, 1, 2} print as "2.0 (1.0-3.0)"; " !" is added when some runs
  // failed though others succeeded.
  std::snprintf(text, sizeof text, "%.1f (%.1f-%.1f)%s", Median(series.values), *low, *high,
                series.failures > 0 ? " !" : "");
  return text;
}

}  // namespace

// Takes the vector by value, so sorting leaves the caller's series in its order; an empty series
// gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // An odd count takes the middle value; an even count averages the two middle ones: {1, 2, 4, 9}
  // gives (2 + 4) / 2 = 3.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintHeader() {
  std::printf("\n");
  std::printf(kRowFormat, "figure", "noruteka", "baseline", "baseline figure", "ratio");
}

void PrintRow(const std::string& figure, const Values& ours, const std::string& baseline, const Values& base) {
  std::string ratio = "-";
  // The ratio is printed only when both series have at least one value; otherwise the column shows
  // "-".
  if (!ours.values.empty() && !base.values.empty()) {
    char text[32];
    // The denominator is held at 1e-9 or more, so a zero baseline median gives a very large ratio
    // instead of a division by zero.
    std::snprintf(text, sizeof text, "%.2fx", Median(ours.values) / std::max(Median(base.values), 1e-9));
    ratio = text;
  }
  std::printf(kRowFormat, figure.c_str(), Figure(ours).c_str(), baseline.c_str(), Figure(base).c_str(), ratio.c_str());
}

// The third column is a fixed label and the fourth the empty-memo series, not a baseline program's
// figure.
void PrintFileMultiple(const std::string& figure, const Values& oursMiB, double fileMiB, const Values& emptyMiB) {
  std::string ratio = "-";
  if (!oursMiB.values.empty()) {
    char text[48];
    // A median of 120 MiB for a 40 MiB file prints "3.00x file (40.0 MiB)".
    std::snprintf(text, sizeof text, "%.2fx file (%.1f MiB)", Median(oursMiB.values) / fileMiB, fileMiB);
    ratio = text;
  }
  std::printf(kRowFormat, figure.c_str(), Figure(oursMiB).c_str(), "empty window MiB", Figure(emptyMiB).c_str(),
              ratio.c_str());
}

// closeMethod fills the %s of the close+save line, naming how the close was requested.
void PrintLegend(const std::string& closeMethod) {
  std::printf(
      "\nFigures are medians (min-max) over the runs, the two programs of a row alternating; \"!\" marks\n"
      "a figure some of whose runs failed. Ratio: noruteka / baseline, of the medians.\n"
      "  start-up ms       exec to a point of the bottom bar in its settled colour (the first frame).\n"
      "  open ink ms       exec to the first lines of the memo on screen.\n"
      "  open idle ms      exec to the last processor time used before 300 ms without any (10 ms ticks).\n"
      "  peak open MiB     largest resident set once idle after the open (VmHWM).\n"
      "  peak / file       that peak as a multiple of the memo file's size; beside it noruteka's peak\n"
      "                    with an empty test.txt, the same way.\n"
      "  peak run MiB      largest resident set of the whole run, the save included (ru_maxrss).\n"
      "  close+save ms     the close request (%s) to waitpid; test.txt is\n"
      "                    checked byte for byte afterwards. Against `cp file copy && sync` beside it.\n"
      "  typing ms         in the memo clicked into and idle, from a fresh folder: the key's chords through\n"
      "                    XTest to its pixels in the memo's text on screen (scroll bars left out); a run\n"
      "                    fails when they are there before the key. Against the same in a one-line memo,\n"
      "                    in the memo's editor alone given the same text, and with the recovery off.\n"
      "Baselines: a bare Qt window of the form's client size; a bare QPlainTextEdit given test.txt\n"
      "decoded by Qt (UTF-8, UTF-16) or by iconv from the locale's character set (code page).\n",
      closeMethod.c_str());
}

}  // namespace noruteka::bench

#!/usr/bin/env bash
# Whole-program benchmarks of the Linux program, printed as one table with the ratios:
#   start-up (exec to the first painted frame, 1 KiB test.txt) against a bare Qt Widgets window, and
#   10 MiB and 50 MiB memos (UTF-8 with mark, CR LF, 80-character lines: exec to the first lines on
#   screen, and peak resident memory) against a bare QPlainTextEdit given the same text decoded by Qt.
# Usage: bench/startup/run.sh [--runs N] [--big-runs N] [--sizes MB,MB]
#   --runs      start-up runs of each program (default 11; the median, min and max are printed)
#   --big-runs  runs of each program per memo size (default 5)
#   --sizes     memo sizes in MiB (default 10,50)
# It builds what it needs in the Release tree build-bench/ (-j2), starts a private Xvfb on a free display
# (black root, no window manager), runs build-bench/startup_bench there, and stops the server on exit.
# Every program runs from a copy in a temporary directory beside its own test.txt, which is removed.
# Needs Xvfb and the build dependencies (scripts/install-deps.sh test). Run it on a quiet machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target startup_bench noruteka bare_window bare_memo >/dev/null

scratch=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp -ac 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$scratch/display" ] && break
  sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
  echo "run.sh: Xvfb did not start:" >&2
  cat "$scratch/xvfb.log" >&2
  exit 1
fi
display=":$(tr -d '[:space:]' <"$scratch/display")"
echo "Xvfb on $display; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

DISPLAY="$display" TMPDIR="$scratch" "$build/startup_bench" \
  --noruteka "$build/noruteka" --bare-window "$build/bare_window" --bare-memo "$build/bare_memo" "$@"

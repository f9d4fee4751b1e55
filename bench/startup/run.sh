#!/usr/bin/env bash
# Whole-program benchmarks of the Linux program, printed as one table of figures beside their baselines:
#   start-up (exec to the first painted frame, 1 KiB test.txt) against a bare Qt Widgets window;
#   large memos (80-character CR LF lines) in UTF-8 and UTF-16 LE with their marks and in CP932 without
#   one: the open against a bare QPlainTextEdit given the same text, peak memory against the file's size
#   and the empty window, and close + save (test.txt checked byte for byte) against cp + sync;
#   keys in the large UTF-8 memo (at the end, Enter, Backspace, at the start, Ctrl+End and a key),
#   each from a fresh folder, against the same in a one-line memo and in the memo's editor alone, and
#   the key at the end with the recovery off; the large UTF-8 memo's start after a run that was killed (with no edit, and with
#   ten keys typed) against a plain open.
# Usage: bench/startup/run.sh [--cases startup,utf8,utf16,cp932,typing,killed] [--runs N] [--big-runs N]
#                             [--sizes MB,MB] [--close wm|sigterm]
#   --cases     which figures (default all)
#   --runs      start-up runs of each program (default 11; the median, min and max are printed)
#   --big-runs  runs of each program per large-memo case (default 3)
#   --sizes     large memo sizes in MiB (default 50)
#   --close     the close request: WM_DELETE_WINDOW as a window manager sends it (wm, default) or SIGTERM
#   --baseline  another build's noruteka (an earlier commit's, say): the same figures are taken of it
#               right after, in the same run, for a before-and-after
# The code-page case runs the programs in the locale ja_JP.SJIS (character set SHIFT_JIS); when the
# system lacks it, it is generated with localedef into a private LOCPATH under the scratch directory.
# It builds what it needs in the Release tree build-bench/ (-j2) and runs build-bench/startup_bench, which
# starts a private Xvfb on a free display (black root, no window manager) and stops it on exit.
# Every program runs from a copy in a temporary directory beside its own test.txt, which is removed.
# Needs Xvfb and the build dependencies (scripts/install-deps.sh test). Run it on a quiet machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target startup_bench noruteka bare_window bare_memo bare_editor >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

sjis_options=()
if ! locale -a 2>/dev/null | grep -qix 'ja_JP\.sjis'; then
  # localedef warns that Shift_JIS is not ASCII-compatible and exits 1; the locale is usable all the same.
  mkdir -p "$scratch/locales"
  localedef -f SHIFT_JIS -i ja_JP "$scratch/locales/ja_JP.SJIS" >/dev/null 2>&1 || true
  if [ "$(LOCPATH="$scratch/locales" LC_ALL=ja_JP.SJIS locale charmap 2>/dev/null)" != SHIFT_JIS ]; then
    echo "run.sh: cannot make the locale ja_JP.SJIS; the cp932 case will not read the file as Shift_JIS" >&2
  fi
  sjis_options=(--sjis-locpath "$scratch/locales")
fi

baseline=""
arguments=()
while [ $# -gt 0 ]; do
  if [ "$1" = --baseline ] && [ $# -gt 1 ]; then
    baseline=$2
    shift 2
  else
    arguments+=("$1")
    shift
  fi
done

run_bench() {
  TMPDIR="$scratch" "$build/startup_bench" \
    --noruteka "$1" --bare-window "$build/bare_window" --bare-memo "$build/bare_memo" \
    --bare-editor "$build/bare_editor" \
    "${sjis_options[@]}" "${arguments[@]}"
}
echo "== this build: $build/noruteka"
run_bench "$build/noruteka"
if [ -n "$baseline" ]; then
  echo "== the baseline: $baseline"
  run_bench "$baseline"
fi

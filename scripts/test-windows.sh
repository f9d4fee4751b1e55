#!/usr/bin/env bash
# Builds the two Windows programs and tests them: both are checked statically, and the behaviour
# tests run build-win32/noruteka.exe (i686, the one to ship) under Wine and Xvfb: in code page
# 1252, in code page 932 and at 120 dpi. build-win64/noruteka.exe (x86_64, same source) runs them
# once more in code page 1252, so that a fault of either pointer size shows.
#
# Where this machine's kernel runs no 32-bit code, Wine cannot start the 32-bit program at all.
# The run then says so in one line and runs the 64-bit program in each configuration the 32-bit
# one would have had (code page 1252, code page 932, 120 dpi), so that every behaviour is still
# exercised; the static checks of the 32-bit program run everywhere.
#
# The Wine is Debian 13's, in a root that scripts/wine-root.sh makes on a machine's first run
# (a few minutes) and reuses after that.
#
# Usage: scripts/test-windows.sh [--screenshot]
#   --screenshot  also replaces docs/noruteka-wine.png with the window in code page 932 as the
#                 tests saw it (the 32-bit program's where it runs, else the 64-bit one's)
# Environment:
#   NORUTEKA_WINE_NO_32BIT=1  takes the path of a machine that runs no 32-bit code even where
#                             this one can, so that the fallback itself is tested there
#   NORUTEKA_TEST_SUMMARY     a file to which the lines of this run's summary are appended
#                             (scripts/test.sh prints it at its end); without it they are printed here
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# Two jobs at most: the machine's cores are shared.
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
update_screenshot=false
[ "${1:-}" = "--screenshot" ] && update_screenshot=true

# The summary: one line per pass, what ran with its check count, what could not run and why.
summary=()
note_summary() { summary+=("Windows: $*"); }
print_summary() {
  [ ${#summary[@]} -gt 0 ] || return 0
  if [ -n "${NORUTEKA_TEST_SUMMARY:-}" ]; then
    printf '%s\n' "${summary[@]}" >>"$NORUTEKA_TEST_SUMMARY"
  else
    echo "== Summary"
    printf '%s\n' "${summary[@]}"
  fi
}
# On every exit: the Wine session (once started) is stopped, and the summary goes out.
finish() {
  if declare -F wine_session_stop >/dev/null; then wine_session_stop; fi
  print_summary
}
trap finish EXIT

for build in i686:build-win32 x86_64:build-win64; do
  arch=${build%%:*}
  dir=${build#*:}
  echo "-- $dir ($arch)"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=OFF >/dev/null
  cmake --build "$dir" -j"$jobs" --target noruteka noruteka_wine_driver noruteka_error_probe
  if ! bash tests/wine/check-exe.sh "$dir/noruteka.exe" "$arch"; then
    note_summary "static checks of $dir/noruteka.exe ($arch): FAILED"
    exit 1
  fi
  note_summary "static checks of $dir/noruteka.exe ($arch): passed"
done

# Whether this machine runs 32-bit Windows code, decided once for the whole run: sets runs_32bit
# and, when it cannot, no_32bit_reason.
#
# The kernel is asked directly (tests/wine/ia32_probe.c, a far jump into the 32-bit code segment)
# rather than through Wine's symptom (an empty syswow64 after wineboot). That symptom has other
# causes, a Wine root without its 32-bit DLLs among them, and taking it for the kernel's answer
# would quietly drop the 32-bit passes where the fault is ours to fix. The probe answers the one
# question, in a few milliseconds, before any Wine starts.
decide_32bit() {
  if [ "${NORUTEKA_WINE_NO_32BIT:-}" = 1 ]; then
    runs_32bit=false
    no_32bit_reason="forced by NORUTEKA_WINE_NO_32BIT=1"
    return
  fi
  local probe=$root/build-win32/ia32-probe
  if ! cc -O2 -o "$probe" tests/wine/ia32_probe.c; then
    echo "test-windows: could not build tests/wine/ia32_probe.c with the host's C compiler" >&2
    return 1
  fi
  local status=0
  # In braces, so that the shell's own report of the probe's death goes to /dev/null as well.
  { "$probe"; } 2>/dev/null || status=$?
  case $status in
    42) runs_32bit=true ;;
    129 | 13[0-9] | 1[4-9][0-9])
      runs_32bit=false
      no_32bit_reason="this kernel runs no 32-bit code (a jump into its 32-bit code segment is killed by signal $((status - 128)))"
      ;;
    *)
      echo "test-windows: the 32-bit probe ended with $status, neither 42 (runs 32-bit code) nor a signal" >&2
      return 1
      ;;
  esac
}
if ! decide_32bit; then
  note_summary "behaviour tests: FAILED, the 32-bit probe gave no answer (see the lines above)"
  exit 1
fi
if $runs_32bit; then
  echo "-- this machine runs 32-bit code: the 32-bit program is tested under Wine"
else
  echo "-- the 32-bit program cannot run here: $no_32bit_reason; its configurations run with the 64-bit program"
fi

if ! bash scripts/wine-root.sh ensure; then
  note_summary "behaviour tests: FAILED, no Wine root (see the lines above)"
  exit 1
fi

source tests/wine/wine-session.sh
session=$root/build-win32/wine-session
if ! wine_session_start "$session"; then
  note_summary "behaviour tests: FAILED, the Wine session did not start (see $session)"
  exit 1
fi

# Runs the driver of one build against its program and keeps its report. A run that reports no
# check at all fails: a driver that Wine never started (or that stopped before its first case)
# must not pass as a run with nothing wrong.
run_driver() {
  local dir=$1 locale=$2 label=$3
  shift 3
  echo "-- behaviour tests: $label"
  rm -rf "$session/work-$label"
  local status=0 started=$SECONDS
  wine_run "$locale" "$(wine_path "$root/$dir/noruteka_wine_driver.exe")" \
      "$(wine_path "$root/$dir/noruteka.exe")" "$(wine_path "$session/work-$label")" "$@" \
      2>&1 | tee "$session/$label.log" || status=1
  local checks failures
  checks=$(grep -c -E '^(ok  |FAIL) ' "$session/$label.log" || true)
  failures=$(grep -c -E '^FAIL ' "$session/$label.log" || true)
  echo "-- $label: $checks checks in $((SECONDS - started)) s"
  if [ "$checks" -eq 0 ]; then
    echo "-- $label: no check ran" >&2
    note_summary "$label: FAILED, no check ran (see $session/$label.log)"
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    note_summary "$label: FAILED, $failures of $checks checks failed (see $session/$label.log)"
    return 1
  fi
  note_summary "$label: passed, $checks checks"
}

# The passes: the 32-bit program in its three configurations and the 64-bit one in code page
# 1252; without 32-bit code, the 64-bit program takes the 32-bit one's configurations as well.
if $runs_32bit; then
  main_build=build-win32 main_name=win32
else
  main_build=build-win64 main_name=win64
  note_summary "win32-cp1252, win32-cp932, win32-120dpi: not run here: $no_32bit_reason;" \
    "win64-cp1252, win64-cp932 and win64-120dpi ran in their place"
fi
failed=0
screenshot=$session/noruteka-wine.png
rm -f "$screenshot"
$runs_32bit && { run_driver build-win32 en_US.UTF-8 win32-cp1252 || failed=1; }
run_driver "$main_build" ja_JP.UTF-8 "$main_name-cp932" --screenshot "$(wine_path "$screenshot")" || failed=1
run_driver build-win64 en_US.UTF-8 win64-cp1252 || failed=1

# A screen of 120 dpi: the window scaled as it is built.
wine_set_dpi 120
run_driver "$main_build" en_US.UTF-8 "$main_name-120dpi" || failed=1
wine_set_dpi 96

# A folder the program may not write, as "Program Files" is to a user: a read-only bind mount
# (which root cannot write either) holding the program the other passes ran, and a test.txt of
# its own. The wineserver opens the files, so it starts again inside that mount.
run_read_only_folder() {
  local folder=$session/read-only status=0
  rm -rf "$folder" && mkdir -p "$folder"
  cp "$main_build/noruteka.exe" "$folder/"
  printf 'beside\r\n' >"$folder/test.txt"
  wine_in_root "$WINESERVER" -k 2>/dev/null || true
  wine_in_root "$WINESERVER" -w 2>/dev/null || true
  NORUTEKA_WINE_READ_ONLY=$folder run_driver "$main_build" en_US.UTF-8 "$main_name-read-only-folder" --only place \
    --read-only-folder "$(wine_path "$folder")" || status=1
  wine_in_root "$WINESERVER" -k 2>/dev/null || true
  wine_in_root "$WINESERVER" -w 2>/dev/null || true
  return "$status"
}
run_read_only_folder || failed=1

if $update_screenshot && [ -s "$screenshot" ]; then
  mkdir -p docs
  # The driver writes the picture uncompressed; compress it when Python is at hand.
  if command -v python3 >/dev/null; then
    python3 tests/wine/compress-png.py "$screenshot" docs/noruteka-wine.png
  else
    cp "$screenshot" docs/noruteka-wine.png
  fi
  echo "-- docs/noruteka-wine.png updated (from $main_name-cp932)"
fi

if [ "$failed" -ne 0 ]; then
  echo "Windows tests FAILED" >&2
  exit 1
fi
echo "Windows builds and Wine tests passed."

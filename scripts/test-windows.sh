#!/usr/bin/env bash
# Builds the two Windows programs and tests them: both are checked statically, and the behaviour
# tests run build-win32/noruteka.exe (i686, the one to ship) under Wine and Xvfb: in code page
# 1252, in code page 932 and at 120 dpi. build-win64/noruteka.exe (x86_64, same source) runs them
# once more in code page 1252, so that a fault of either pointer size shows.
#
# The Wine is Debian 13's, in a root that scripts/wine-root.sh makes on a machine's first run
# (a few minutes) and reuses after that: this kernel starts no 32-bit Linux programs, and Debian
# 12's Wine cannot show our window through its 64-bit WoW64.
#
# Usage: scripts/test-windows.sh [--screenshot]
#   --screenshot  also replaces docs/noruteka-wine.png with the 32-bit window as the tests saw it
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# Two jobs at most: the machine's cores are shared.
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
update_screenshot=false
[ "${1:-}" = "--screenshot" ] && update_screenshot=true

for build in i686:build-win32 x86_64:build-win64; do
  arch=${build%%:*}
  dir=${build#*:}
  echo "-- $dir ($arch)"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=OFF >/dev/null
  cmake --build "$dir" -j"$jobs" --target noruteka noruteka_wine_driver noruteka_error_probe
  bash tests/wine/check-exe.sh "$dir/noruteka.exe" "$arch"
done

bash scripts/wine-root.sh ensure

source tests/wine/wine-session.sh
trap wine_session_stop EXIT
session=$root/build-win32/wine-session
wine_session_start "$session"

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
  local checks
  checks=$(grep -c -E '^(ok  |FAIL) ' "$session/$label.log" || true)
  echo "-- $label: $checks checks in $((SECONDS - started)) s"
  if [ "$checks" -eq 0 ]; then
    echo "-- $label: no check ran" >&2
    return 1
  fi
  return "$status"
}

failed=0
run_driver build-win32 en_US.UTF-8 win32-cp1252 || failed=1
run_driver build-win32 ja_JP.UTF-8 win32-cp932 --screenshot "$(wine_path "$session/noruteka-wine.png")" || failed=1
run_driver build-win64 en_US.UTF-8 win64-cp1252 || failed=1

# A screen of 120 dpi: the window scaled as it is built.
wine_set_dpi 120
run_driver build-win32 en_US.UTF-8 win32-120dpi || failed=1
wine_set_dpi 96

# A folder the program may not write, as "Program Files" is to a user: a read-only bind mount
# (which root cannot write either) holding the 64-bit program, which every machine here runs, and a
# test.txt of its own. The wineserver opens the files, so it starts again inside that mount.
run_read_only_folder() {
  local folder=$session/read-only status=0
  rm -rf "$folder" && mkdir -p "$folder"
  cp build-win64/noruteka.exe "$folder/"
  printf 'beside\r\n' >"$folder/test.txt"
  wine_in_root "$WINESERVER" -k 2>/dev/null || true
  wine_in_root "$WINESERVER" -w 2>/dev/null || true
  NORUTEKA_WINE_READ_ONLY=$folder run_driver build-win64 en_US.UTF-8 win64-read-only-folder --only place \
    --read-only-folder "$(wine_path "$folder")" || status=1
  wine_in_root "$WINESERVER" -k 2>/dev/null || true
  wine_in_root "$WINESERVER" -w 2>/dev/null || true
  return "$status"
}
run_read_only_folder || failed=1

if $update_screenshot && [ -s "$session/noruteka-wine.png" ]; then
  mkdir -p docs
  # The driver writes the picture uncompressed; compress it when Python is at hand.
  if command -v python3 >/dev/null; then
    python3 tests/wine/compress-png.py "$session/noruteka-wine.png" docs/noruteka-wine.png
  else
    cp "$session/noruteka-wine.png" docs/noruteka-wine.png
  fi
  echo "-- docs/noruteka-wine.png updated"
fi

if [ "$failed" -ne 0 ]; then
  echo "Windows tests FAILED" >&2
  exit 1
fi
echo "Windows builds and Wine tests passed."

#!/usr/bin/env bash
# Builds the two Windows programs and tests them: build-win32/noruteka.exe (i686, the one to ship)
# is checked statically; build-win64/noruteka.exe (x86_64, same source) runs the behaviour tests
# under Wine and Xvfb, in code page 1252 and in code page 932. Where a 32-bit Wine runs, the i686
# program runs them too.
#
# Usage: scripts/test-windows.sh [--screenshot]
#   --screenshot  also replaces docs/noruteka-wine.png with the window as the tests saw it
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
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

source tests/wine/wine-session.sh
trap wine_session_stop EXIT
session=$root/build-win64/wine-session
wine_session_start "$session"

# Runs the driver of one build against its program; LC_ALL on the Wine command alone picks the
# code page (ja_JP gives 932 even where that locale is not installed).
run_driver() {
  local dir=$1 locale=$2 label=$3
  shift 3
  echo "-- behaviour tests: $label"
  rm -rf "$session/work-$label"
  env LC_ALL="$locale" timeout 300 "${WINE32:-$WINE64}" "$root/$dir/noruteka_wine_driver.exe" \
      "$(wine_path "$root/$dir/noruteka.exe")" "$(wine_path "$session/work-$label")" "$@"
}

failed=0
run_driver build-win64 en_US.UTF-8 win64-cp1252 || failed=1
run_driver build-win64 ja_JP.UTF-8 win64-cp932 --screenshot "$(wine_path "$session/noruteka-wine.png")" || failed=1

# A screen of 120 dpi: the window scaled as it is built.
wine_set_dpi 120
run_driver build-win64 en_US.UTF-8 win64-120dpi || failed=1
wine_set_dpi 96

# The 32-bit program under Wine, where a Wine here starts 32-bit programs at all (Debian's wine32
# loader, or a wine64 that can).
wine32=""
for loader in /usr/lib/wine/wine "$WINE64"; do
  if [ -x "$loader" ] && env LC_ALL=en_US.UTF-8 timeout 60 "$loader" "$root/build-win32/noruteka_wine_driver.exe" --probe \
       >/dev/null 2>&1; then
    wine32=$loader
    break
  fi
done
if [ -n "$wine32" ]; then
  WINE32=$wine32 run_driver build-win32 en_US.UTF-8 win32-cp1252 || failed=1
  WINE32=$wine32 run_driver build-win32 ja_JP.UTF-8 win32-cp932 || failed=1
else
  echo "-- no 32-bit Wine runs here (this kernel or this Wine cannot start 32-bit programs): build-win32/noruteka.exe was checked statically only"
fi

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

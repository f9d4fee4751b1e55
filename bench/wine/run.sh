#!/usr/bin/env bash
# The Windows program with a 50 MiB memo under Wine (x86_64 build, on a private Xvfb and Wine prefix):
# open and close + save against copying the same file. Usage: bench/wine/run.sh [--mib N] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=OFF >/dev/null
cmake --build build-win64 -j2 --target noruteka noruteka_memo_bench >/dev/null

source tests/wine/wine-session.sh
trap wine_session_stop EXIT
session=$root/build-win64/wine-bench
wine_session_start "$session"
rm -rf "$session/work"
env LC_ALL=en_US.UTF-8 "$WINE64" "$root/build-win64/noruteka_memo_bench.exe" \
    "$(wine_path "$root/build-win64/noruteka.exe")" "$(wine_path "$session/work")" "$@"

#!/usr/bin/env bash
# The Windows program to ship (the 32-bit build) with a large memo under Wine 10 (the root of
# tests/wine/wine-root.sh, on a private Xvfb and Wine prefix, which holds an X resource as a desktop
# does): open, keys and close + save against the floor, a minimal program of the same control
# (memo_floor.cpp). Usage: bench/wine/run.sh [--kib N]... [--runs N]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=OFF >/dev/null
cmake --build build-win32 -j2 --target noruteka noruteka_memo_bench noruteka_memo_floor >/dev/null
bash tests/wine/wine-root.sh ensure

# shellcheck source=tests/wine/wine-session.sh
source tests/wine/wine-session.sh
trap wine_session_stop EXIT
session=$root/build-win32/wine-bench
wine_session_start "$session"
rm -rf "$session/work"
wine_run en_US.UTF-8 "$(wine_path "$root/build-win32/noruteka_memo_bench.exe")" \
    "$(wine_path "$root/build-win32/noruteka.exe")" "$(wine_path "$root/build-win32/noruteka_memo_floor.exe")" \
    "$(wine_path "$session/work")" "$@"

#!/usr/bin/env bash
# Builds noruteka (incrementally) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
# A build tree the test command made is reused as it is; a fresh one needs no test libraries.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNORUTEKA_TESTS=OFF -DNORUTEKA_BENCH=OFF >/dev/null
fi
cmake --build build -j"$(nproc)" --target noruteka
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: the window cannot open here. Try: xvfb-run -a build/noruteka"
  exit 1
fi
exec build/noruteka

#!/usr/bin/env bash
# Regenerates docs/noruteka-linux.png, the README's screenshot of the Linux window: builds the
# program, starts it under a private Xvfb with a few notes in its test.txt, grabs the window.
# BUILD_DIR picks the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target noruteka window_shot
mkdir -p docs
QT_QPA_PLATFORM=xcb "$build/window_shot" "$build/noruteka" docs/noruteka-linux.png

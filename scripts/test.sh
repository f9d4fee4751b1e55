#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build, the same tests under
# AddressSanitizer and UBSan, a short fuzzing run, the Windows builds under Wine, and the packages.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/install-deps.sh test

echo "== Linux build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORUTEKA_TESTS=ON -DNORUTEKA_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build -j"$jobs" --output-on-failure --no-tests=error

echo "== AddressSanitizer and UBSan build and tests"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNORUTEKA_SANITIZE=ON -DNORUTEKA_TESTS=ON -DNORUTEKA_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -j"$jobs" --output-on-failure --no-tests=error

if [ -f scripts/fuzz.sh ]; then
  echo "== Fuzzing (smoke run)"
  bash scripts/fuzz.sh 10
fi

if [ -f scripts/test-windows.sh ]; then
  echo "== Windows builds and tests under Wine"
  bash scripts/test-windows.sh
fi
echo "== Packages: the .deb (lintian, run as nobody) and the Windows zip"
bash scripts/package.sh

echo "All tests passed."

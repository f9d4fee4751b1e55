#!/usr/bin/env bash
# Fuzzes the memo data file with libFuzzer (clang, AddressSanitizer, UBSan): decoding in memory,
# ReadMemoFile -> WriteMemoFile -> ReadMemoFile on real files, and the recovery file's reader.
# Builds build-fuzz/ and runs each target for SECONDS;
# exits non-zero when a target finds a crash (its input is left in build-fuzz/crashes/).
#
#   Smoke run (part of the test command):   bash scripts/fuzz.sh 10
#   Longer run, one hour per target:        bash scripts/fuzz.sh 3600
# The corpus grows in build-fuzz/corpus/<target>/ and is reused by the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORUTEKA_FUZZ=ON \
  -DNORUTEKA_TESTS=ON -DNORUTEKA_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target noruteka_fuzzers
# The fuzzers, as tests/fuzz/CMakeLists.txt lists them.
mapfile -t targets <build-fuzz/fuzz/fuzzers.txt

mkdir -p build-fuzz/crashes
for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  if ! "build-fuzz/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="build-fuzz/crashes/$target-" -print_final_stats=1 "$corpus" tests/fuzz/seeds \
       >"build-fuzz/$target.log" 2>&1; then
    tail -n 40 "build-fuzz/$target.log"
    echo "$target found a failure; the input is in build-fuzz/crashes/" >&2
    exit 1
  fi
  # How many inputs ran, and how many a second: a slow harness finds faults late.
  executed=$(sed -n -E 's/^stat::number_of_executed_units: *([0-9]+)$/\1/p' "build-fuzz/$target.log")
  rate=$(sed -n -E 's/^stat::average_exec_per_sec: *([0-9]+)$/\1/p' "build-fuzz/$target.log")
  echo "$target: ${executed:-?} inputs in ${seconds}s, ${rate:-?} a second"
done

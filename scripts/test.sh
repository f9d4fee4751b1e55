#!/usr/bin/env bash
# Builds everything and runs every test: the source format and shell script checks, the Linux build, the
# same tests under AddressSanitizer and UBSan, a short fuzzing run, the real program on the file systems
# this machine mounts, power cuts at the block level in an emulated guest, the Windows builds under Wine,
# and the packages.
# Ends with a summary of every stage and pass: what ran (with its count of tests or checks), what
# could not run on this machine and why, and where a failure stopped the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# Stages append their lines to this file; it is printed last, on success and on failure alike.
summary=$(mktemp -t noruteka-test-summary.XXXXXX)
export NORUTEKA_TEST_SUMMARY=$summary

# The stages in the order they run: each a title, for the output and the summary, and the
# function below that runs it.
stages=() stage_functions=()
stage() {
  stages+=("$1")
  stage_functions+=("$2")
}
stage "Debian packages the tests use" debian_packages
stage "Source format" source_format
stage "Shell scripts (shellcheck)" shell_scripts
stage "Linux build and tests" linux_tests
stage "AddressSanitizer and UBSan build and tests" sanitizer_tests
stage "Fuzzing (smoke run)" fuzzing
stage "The real program on the file systems this machine mounts" file_systems
stage "Power cuts at the block level (emulated guest)" block_power_cuts
stage "Windows builds and tests under Wine" windows_tests
stage "Packages: the .deb (lintian, run as nobody) and the Windows zip" packages

# The stage running now (its title), empty between stages.
current=""
finish() {
  local status=$? reached=true stage
  echo
  echo "== Summary"
  cat "$summary"
  if [ "$status" -ne 0 ]; then
    [ -n "$current" ] && echo "$current: FAILED (see its output above)"
    for stage in "${stages[@]}"; do
      if [ "$stage" = "$current" ]; then
        reached=false
      elif ! $reached; then
        echo "$stage: not run (an earlier stage failed)"
      fi
    done
    echo "Tests FAILED."
  else
    echo "All tests passed."
  fi
  rm -f "$summary"
}
trap finish EXIT

# A stage whose script is missing is an error, found before the first stage: a checkout that
# lost one must not pass without it.
stage_scripts=(scripts/install-deps.sh scripts/check-format.sh scripts/check-scripts.sh scripts/fuzz.sh
  scripts/fs-matrix.sh scripts/block-power-cut.sh scripts/test-windows.sh scripts/package.sh)
for script in "${stage_scripts[@]}"; do
  if [ ! -f "$script" ]; then
    echo "test: the stage script $script is missing" | tee -a "$summary" >&2
    exit 1
  fi
done

# ctest, its output kept so that the summary gets the count of tests it ran and the names of
# those it skipped (a test that cannot run on this machine says so and is skipped).
run_ctest() {
  local dir=$1 log count skipped
  log=$(mktemp -t noruteka-ctest.XXXXXX)
  if ! ctest --test-dir "$dir" -j"$jobs" --output-on-failure --no-tests=error 2>&1 | tee "$log"; then
    rm -f "$log"
    return 1
  fi
  count=$(sed -n -E 's/^100% tests passed, 0 tests failed out of ([0-9]+)$/\1/p' "$log")
  skipped=$(sed -n -E 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$log" | paste -sd, - | sed 's/,/, /g')
  ctest_result="passed, ${count:-?} tests ($dir/)${skipped:+; skipped here: $skipped}"
  rm -f "$log"
}

# The stages. Each may set stage_result, the summary's word on it, when that says more than
# "passed".
debian_packages() {
  bash scripts/install-deps.sh test
  stage_result="present"
}
source_format() {
  bash scripts/check-format.sh
}
shell_scripts() {
  local said
  said=$(bash scripts/check-scripts.sh) || { echo "$said"; return 1; }
  echo "$said"
  stage_result=${said##*check-scripts: }
}
linux_tests() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORUTEKA_TESTS=ON -DNORUTEKA_BENCH=ON >/dev/null
  cmake --build build -j"$jobs"
  run_ctest build
  stage_result=$ctest_result
}
sanitizer_tests() {
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNORUTEKA_SANITIZE=ON -DNORUTEKA_TESTS=ON -DNORUTEKA_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
  # The sanitizers slow the program two- to threefold: the end-to-end tests' waits, which judge the
  # program and not the machine, stretch by as much.
  NORUTEKA_E2E_TIME_SCALE=${NORUTEKA_E2E_TIME_SCALE:-3} run_ctest build-asan
  stage_result=$ctest_result
}
fuzzing() {
  bash scripts/fuzz.sh 10
  stage_result="passed, 10 s per fuzzer"
}
file_systems() {
  if [ "$(id -u)" -ne 0 ]; then
    stage_result="not run: mounting file systems needs root"
    return
  fi
  local said
  said=$(bash scripts/fs-matrix.sh ext4 btrfs xfs vfat exfat tmpfs overlay exfat-fuse ntfs-3g fuse-overlayfs) ||
    { echo "$said"; return 1; }
  echo "$said"
  stage_result=${said##*fs-matrix: }
}
# The test command's set of cuts, on the Linux build; the summary gets the cut counts.
block_power_cuts() {
  local log
  log=$(mktemp -t noruteka-blockcut.XXXXXX)
  if ! bash scripts/block-power-cut.sh --build build 2>&1 | tee "$log"; then
    rm -f "$log"
    return 1
  fi
  stage_result="passed, $(sed -n 's/^block-power-cut: //p' "$log" | tail -n1)"
  rm -f "$log"
}
windows_tests() {
  bash scripts/test-windows.sh
}
packages() {
  bash scripts/package.sh
}

# Each stage's line in the summary ends with the time it took, so that a slow machine shows where.
for i in "${!stages[@]}"; do
  current=${stages[i]}
  echo "== $current"
  stage_result=""
  started=$SECONDS
  "${stage_functions[i]}"
  echo "$current: ${stage_result:-passed} [$((SECONDS - started)) s]" >>"$summary"
  current=""
done
echo "All stages: $SECONDS s" >>"$summary"

#!/usr/bin/env bash
# Builds the two Windows programs and tests them: both are checked statically, and the behaviour
# tests run build-win32/noruteka.exe (i686, the one to ship) under Wine and Xvfb: in code page
# 1252, in code page 932 and at 120 dpi. build-win64/noruteka.exe (x86_64, same source) runs them
# once more in code page 1252, so that a fault of either pointer size shows.
#
# Where this machine's kernel runs no 32-bit code, Wine cannot start the 32-bit program here.
# The run then says so in one line and runs the 64-bit program in each configuration the 32-bit
# one would have had (code page 1252, code page 932, 120 dpi), so that every behaviour is still
# exercised; and the 32-bit program itself runs its code-page-932 pass in an emulated machine
# (tests/wine/wine-vm.sh, QEMU without hardware help, about ten times slower), so that what we ship
# is tested too. That pass leaves out the large-memo cases, nearly half its time, to keep the
# whole test command within its hour; --emulate-all runs them, and the other two 32-bit passes.
# The static checks of the 32-bit program run everywhere.
#
# The Wine is Debian 13's, in a root that tests/wine/wine-root.sh makes on a machine's first run
# (a few minutes) and reuses after that; the emulated guest is made from that root on its first
# use (tests/wine/wine-vm.sh, some twenty minutes) and reused after that too.
#
# Usage: scripts/test-windows.sh [--screenshot] [--emulate-all]
#   --screenshot   also replaces docs/noruteka-wine.png with the window in code page 932 as the
#                  tests saw it (the 32-bit program's, natively or emulated, where it ran)
#   --emulate-all  also runs the 32-bit program's three passes whole (code page 1252 and 932, 120
#                  dpi) in the emulated machine, on any kernel: for a release, about 40 minutes
# Environment:
#   NORUTEKA_WINE_NO_32BIT=1  takes the path of a machine that runs no 32-bit code even where
#                             this one can, so that the fallback itself is tested there
#   NORUTEKA_TEST_SUMMARY     a file to which the lines of this run's summary are appended
#                             (scripts/test.sh prints it at its end); without it they are printed here
#
# The Wine machinery it uses is in tests/wine/: the root and the guest, the session here, the job
# in the guest and the driver they run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# wine_session_start, wine_run, wine_path, wine_set_dpi, wine_locale_of and wine_session_stop.
# shellcheck source=tests/wine/wine-session.sh
source tests/wine/wine-session.sh

# The passes, in the order they run, in one table:
#   name       the pass's name after that of its program's build (win32-..., win64-...)
#   program    32: the 32-bit program, the one we ship; 64: the 64-bit one; 32|64: the 32-bit one,
#              and where this kernel runs no 32-bit code, the 64-bit one in its place
#   code page, dpi
#              the system Wine gives the program; the locale of each code page is wine_locale_of's
#              (tests/wine/wine-env.sh)
#   how        native: under Wine here (a 32-bit program where this kernel runs 32-bit code);
#              read-only: the same, with the program in a folder it may not write
#              (run_read_only_folder);
#              emulated: in the emulated guest where this kernel runs no 32-bit code (the program's
#              main audience, code page 932), and with --emulate-all on any kernel;
#              emulated-all: in the guest with --emulate-all only
#   groups     all: the driver's whole suite at once; all-but-large: each of the driver's groups
#              alone but the large-memo cases, nearly half of an emulated pass, so that the test
#              command keeps within its hour from a fresh clone (--emulate-all runs them: the whole
#              suite); or the one group the pass runs
# The emulated passes share one boot of the guest; the short one first, so that a guest that
# cannot run the program shows within minutes. The code-page-932 pass that runs takes the
# window's picture.
passes=(
  # name            program  code page  dpi  how           groups
  "cp1252           32       1252       96   native        all"
  "cp932            32|64    932        96   native        all"
  "cp1252           64       1252       96   native        all"
  "120dpi           32|64    1252       120  native        all"
  "read-only-folder 32|64    1252       96   read-only     place"
  "120dpi           32       1252       120  emulated-all  all"
  "cp932            32       932        96   emulated      all-but-large"
  "cp1252           32       1252       96   emulated-all  all"
)
picture_pass=cp932

# The run's state, set as it goes.
# Two jobs at most: the machine's cores are shared.
jobs=$(($(nproc) < 2 ? $(nproc) : 2))
update_screenshot=false emulate_all=false
# Whether this kernel runs 32-bit code (decide_32bit), and when it does not, why.
runs_32bit="" no_32bit_reason=""
# The table's columns, one array each (read_passes).
pass_name=() pass_program=() pass_codepage=() pass_dpi=() pass_how=() pass_groups=()
# The passes that run in the emulated guest here, as indexes into the table, and their labels.
emulated=() emulated_labels=()
# The background job that makes the Wine root and the guest (start_guest_maker), and its log.
vm_maker_pid="" vm_maker_log=$root/build-win32/wine-vm-ensure.log
# The Wine session's folder, and whether it was started (so that every exit stops it).
session=$root/build-win32/wine-session session_started=false
# The driver's groups, as it names them (ask_driver_groups).
driver_groups=""
# The window's picture as a pass took it, and the label of that pass.
screenshot=$session/noruteka-wine.png picture_from=""
# The summary: one line per pass, what ran with its check count, what could not run and why.
summary=()

parse_args() {
  local arg
  for arg in "$@"; do
    case $arg in
      --screenshot) update_screenshot=true ;;
      --emulate-all) emulate_all=true ;;
      *)
        echo "usage: $0 [--screenshot] [--emulate-all]" >&2
        exit 2
        ;;
    esac
  done
}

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
# On every exit: the Wine session (once started) and the guest's maker are stopped, and the summary
# goes out.
finish() {
  if $session_started; then wine_session_stop; fi
  if [ -n "$vm_maker_pid" ] && kill -0 "$vm_maker_pid" 2>/dev/null; then
    kill -- -"$vm_maker_pid" 2>/dev/null || true
  fi
  print_summary
}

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

read_passes() {
  local row name program codepage dpi how groups
  for row in "${passes[@]}"; do
    read -r name program codepage dpi how groups <<<"$row"
    pass_name+=("$name") pass_program+=("$program") pass_codepage+=("$codepage") pass_dpi+=("$dpi")
    pass_how+=("$how") pass_groups+=("$groups")
  done
}

choose_emulated() {
  local i
  for i in "${!passes[@]}"; do
    case ${pass_how[i]} in
      emulated) if $emulate_all || ! $runs_32bit; then emulated+=("$i"); fi ;;
      emulated-all) if $emulate_all; then emulated+=("$i"); fi ;;
    esac
  done
  for i in "${emulated[@]}"; do emulated_labels+=("win32-${pass_name[i]}"); done
}

# A guest made for the first time takes some twenty minutes, most of it emulated work inside it,
# after the Wine root it is made from: both are made in the background while the programs build
# and the native passes run, at a lower priority than theirs, and the emulated passes wait for
# them (the root's own lock makes the native passes wait for the root alone). Its own process
# group, so that a run that stops early stops it too (the next run finds a guest half made and
# makes it again).
start_guest_maker() {
  [ ${#emulated[@]} -gt 0 ] || return 0
  setsid -w nice -n 10 bash -c 'bash tests/wine/wine-root.sh ensure && bash tests/wine/wine-vm.sh ensure' \
    >"$vm_maker_log" 2>&1 &
  vm_maker_pid=$!
}

# Both programs, each checked statically as it is built.
build_programs() {
  local build arch dir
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
}

# The driver's groups, as the driver names them (the 64-bit build's, which runs on any kernel; both
# builds have the one table), so that a group added there runs here too. Asked only where a pass
# runs them one by one.
ask_driver_groups() {
  local i
  for i in "${emulated[@]}"; do
    if [ "${pass_groups[i]}" != all-but-large ] || $emulate_all; then continue; fi
    if [ -z "$driver_groups" ]; then
      driver_groups=$(wine_run en_US.UTF-8 "$(wine_path "$root/build-win64/noruteka_wine_driver.exe")" --list-groups |
        tr -d '\r' | tr '\n' ' ' || true)
    fi
    if [ -z "$driver_groups" ] || ! grep -q -w large <<<"$driver_groups"; then
      note_summary "win32-${pass_name[i]} (32-bit, emulated): FAILED, the driver did not name its groups, the large-memo ones among them (build-win64/noruteka_wine_driver.exe --list-groups)"
      exit 1
    fi
  done
}

# The groups a pass runs one by one, or nothing: its whole suite at once.
groups_of() {
  case $1 in
    all) ;;
    all-but-large)
      if ! $emulate_all; then
        local group list=()
        for group in $driver_groups; do [ "$group" = large ] || list+=("$group"); done
        echo "${list[*]}"
      fi
      ;;
    *) echo "$1" ;;
  esac
}

# The build that runs a native pass of the given program, or none (the 32-bit program where this
# kernel runs no 32-bit code).
native_build() {
  case $1 in
    32) if $runs_32bit; then echo build-win32; fi ;;
    64) echo build-win64 ;;
    '32|64') if $runs_32bit; then echo build-win32; else echo build-win64; fi ;;
  esac
}

# The items with ", " between them, and <last> between the last two:
# joined ", " a b c gives "a, b, c"; joined " and " a b c gives "a, b and c".
joined() {
  local last=$1 out=""
  shift
  while [ $# -gt 0 ]; do
    if [ -z "$out" ]; then out=$1; elif [ $# -eq 1 ]; then out+="$last$1"; else out+=", $1"; fi
    shift
  done
  echo "$out"
}

# Where this kernel runs no 32-bit code: what of the 32-bit program did not run here, what ran in
# its place, and what runs emulated.
note_32bit_not_run() {
  local i native_32=() in_its_place=() not_run=() emulated_rows=0
  for i in "${!passes[@]}"; do
    case ${pass_how[i]} in
      native)
        [ "${pass_program[i]}" = 64 ] && continue
        native_32+=("win32-${pass_name[i]}")
        [ "${pass_program[i]}" = '32|64' ] && in_its_place+=("win64-${pass_name[i]}")
        [[ " ${emulated_labels[*]} " == *" win32-${pass_name[i]} "* ]] || not_run+=("win32-${pass_name[i]}")
        ;;
      emulated | emulated-all) emulated_rows=$((emulated_rows + 1)) ;;
    esac
  done
  if $emulate_all; then
    note_summary "$(joined ", " "${native_32[@]}") (32-bit, native): not run: $no_32bit_reason;" \
      "they run emulated below, and $(joined " and " "${in_its_place[@]}") ran natively beside them"
  else
    local runs=runs words=(none one two three four five six seven eight nine)
    [ ${#emulated_labels[@]} -eq 1 ] || runs=run
    note_summary "$(joined ", " "${not_run[@]}") (32-bit): not run: $no_32bit_reason;" \
      "$(joined " and " "${in_its_place[@]}") ran natively in their place, and $(joined " and " "${emulated_labels[@]}") $runs emulated below" \
      "(scripts/test-windows.sh --emulate-all runs all ${words[emulated_rows]:-$emulated_rows} emulated)"
  fi
}

# Judges one pass from the driver's report and its exit status, and notes it in the summary with
# how the program ran. A run that reports no check at all fails: a driver that Wine never started
# (or that stopped before its first case) must not pass as a run with nothing wrong.
judge_pass() {
  local label=$1 how=$2 log=$3 status=$4 seconds=$5 remark=${6:-}
  local checks failures
  checks=$(grep -c -E '^(ok  |FAIL) ' "$log" || true)
  failures=$(grep -c -E '^FAIL ' "$log" || true)
  echo "-- $label: $checks checks in $seconds s"
  if [ "$checks" -eq 0 ]; then
    echo "-- $label: no check ran" >&2
    note_summary "$label ($how): FAILED, no check ran (see $log)"
    return 1
  fi
  if [ "$status" -ne 0 ]; then
    note_summary "$label ($how): FAILED, $failures of $checks checks failed (see $log)"
    return 1
  fi
  note_summary "$label ($how): passed, $checks checks in $seconds s$remark"
}

# Runs the driver of one build against its program here and keeps its report.
run_driver() {
  local dir=$1 locale=$2 label=$3
  shift 3
  echo "-- behaviour tests: $label"
  rm -rf "$session/work-$label"
  local status=0 started=$SECONDS how="64-bit, native"
  [ "$dir" = build-win32 ] && how="32-bit, native"
  wine_run "$locale" "$(wine_path "$root/$dir/noruteka_wine_driver.exe")" \
      "$(wine_path "$root/$dir/noruteka.exe")" "$(wine_path "$session/work-$label")" "$@" \
      2>&1 | tee "$session/$label.log" || status=1
  judge_pass "$label" "$how" "$session/$label.log" "$status" "$((SECONDS - started))"
}

# A folder the program may not write, as "Program Files" is to a user: a read-only bind mount
# (which root cannot write either) holding the program the other passes ran, and a test.txt of
# its own. The wineserver opens the files, so it starts again inside that mount.
run_read_only_folder() {
  local dir=$1 locale=$2 label=$3
  shift 3
  local folder=$session/read-only status=0
  rm -rf "$folder" && mkdir -p "$folder"
  cp "$dir/noruteka.exe" "$folder/"
  printf 'beside\r\n' >"$folder/test.txt"
  wine_server_restart
  NORUTEKA_WINE_READ_ONLY=$folder run_driver "$dir" "$locale" "$label" "$@" \
    --read-only-folder "$(wine_path "$folder")" || status=1
  wine_server_restart
  return "$status"
}

# One native pass of the table (its index): its configuration, then the driver.
run_native() {
  local i=$1 dir label locale groups args=()
  dir=$(native_build "${pass_program[i]}")
  [ -n "$dir" ] || return 0
  label=win${dir#build-win}-${pass_name[i]}
  locale=$(wine_locale_of "${pass_codepage[i]}")
  groups=$(groups_of "${pass_groups[i]}")
  if [ -n "$groups" ]; then args+=(--only "$groups"); fi
  if [ "${pass_name[i]}" = "$picture_pass" ]; then
    args+=(--screenshot "$(wine_path "$screenshot")")
    picture_from=$label
  fi
  local status=0
  # A screen of another resolution: the window scaled as it is built.
  [ "${pass_dpi[i]}" = 96 ] || wine_set_dpi "${pass_dpi[i]}"
  case ${pass_how[i]} in
    native) run_driver "$dir" "$locale" "$label" "${args[@]}" || status=1 ;;
    read-only) run_read_only_folder "$dir" "$locale" "$label" "${args[@]}" || status=1 ;;
  esac
  [ "${pass_dpi[i]}" = 96 ] || wine_set_dpi 96
  return "$status"
}

# The native passes in one Wine session; fails when one of them failed.
run_native_passes() {
  # Started as soon as it starts to be made: a session that fails half-way is stopped too.
  session_started=true
  if ! wine_session_start "$session"; then
    note_summary "behaviour tests: FAILED, the Wine session did not start (see $session)"
    exit 1
  fi
  ask_driver_groups
  $runs_32bit || note_32bit_not_run
  local i failed=0
  rm -f "$screenshot"
  for i in "${!passes[@]}"; do
    case ${pass_how[i]} in
      native | read-only) run_native "$i" || failed=1 ;;
    esac
  done
  wine_session_stop
  session_started=false
  return "$failed"
}

# Runs the emulated passes in one boot of the guest: the programs, the job
# (tests/wine/guest-passes.sh) and the passes it runs go in through the share, the reports and the
# screenshot come back through it.
run_emulated() {
  local share=$root/build-win32/wine-vm-share started=$SECONDS maker=0
  wait "$vm_maker_pid" || maker=$?
  vm_maker_pid=""
  cat "$vm_maker_log"
  if [ "$maker" -ne 0 ]; then
    note_summary "${emulated_labels[*]} (32-bit, emulated): FAILED, the emulated guest could not be made (see $vm_maker_log)"
    return 1
  fi
  rm -rf "$share"
  mkdir -p "$share/bin"
  cp build-win32/noruteka.exe build-win32/noruteka_wine_driver.exe build-win32/noruteka_error_probe.exe "$share/bin/"
  cp tests/wine/guest-passes.sh "$share/job.sh"
  cp tests/wine/wine-env.sh "$share/"
  local i picture
  for i in "${emulated[@]}"; do
    picture=-
    if [ "${pass_name[i]}" = "$picture_pass" ] && $update_screenshot; then picture=picture; fi
    echo "win32-${pass_name[i]} ${pass_codepage[i]} ${pass_dpi[i]} $picture $(groups_of "${pass_groups[i]}")"
  done >"$share/passes"
  echo "-- behaviour tests, emulated: ${emulated_labels[*]} (the guest's console: $share/console.log)"
  # An hour for each pass at most, and ten minutes for the boot: a guest that has not powered off
  # by then hangs. Not tighter: the driver's own limits judge the program, and a pass on cores that
  # other work holds takes two or three times its usual 10 to 15 minutes.
  local limit=$((600 + 3600 * ${#emulated[@]})) status=0
  bash tests/wine/wine-vm.sh run "$share" "$limit" || status=$?
  local label result failed=0
  for i in "${emulated[@]}"; do
    label=win32-${pass_name[i]}
    if [ -f "$share/out/$label.log" ]; then cat "$share/out/$label.log"; fi
    if [ ! -s "$share/out/$label.result" ]; then
      note_summary "$label (32-bit, emulated): FAILED, the guest brought back no result (guest status $status; see $share/console.log)"
      failed=1
      continue
    fi
    read -r -a result <"$share/out/$label.result"
    # A pass that left groups out says so.
    local remark=""
    if [ "${pass_groups[i]}" = all-but-large ] && ! $emulate_all; then
      remark="; its large-memo cases left out for time (--emulate-all runs them)"
    fi
    judge_pass "$label" "32-bit, emulated" "$share/out/$label.log" "${result[0]}" "${result[1]}" "$remark" || failed=1
  done
  echo "-- emulated passes: $((SECONDS - started)) s with the boot"
  # The 32-bit program's picture where it ran only emulated.
  if ! $runs_32bit && [ -s "$share/out/noruteka-wine.png" ]; then
    cp "$share/out/noruteka-wine.png" "$screenshot"
    picture_from=win32-$picture_pass
  fi
  return "$failed"
}

# docs/noruteka-wine.png from the picture a pass took.
update_docs_screenshot() {
  [ -s "$screenshot" ] || return 0
  mkdir -p docs
  # The driver writes the picture uncompressed; compress it when Python is at hand.
  if command -v python3 >/dev/null; then
    python3 tests/wine/compress-png.py "$screenshot" docs/noruteka-wine.png
  else
    cp "$screenshot" docs/noruteka-wine.png
  fi
  echo "-- docs/noruteka-wine.png updated (from $picture_from)"
}

main() {
  parse_args "$@"
  trap finish EXIT
  # The probe, and the guest's maker's log, go into the 32-bit build's folder, which nothing may
  # have made yet.
  mkdir -p "$root/build-win32"
  if ! decide_32bit; then
    note_summary "behaviour tests: FAILED, the 32-bit probe gave no answer (see the lines above)"
    exit 1
  fi
  if $runs_32bit; then
    echo "-- this machine runs 32-bit code: the 32-bit program is tested under Wine"
  else
    echo "-- the 32-bit program cannot run here: $no_32bit_reason; its configurations run with the 64-bit program, and it runs emulated (tests/wine/wine-vm.sh)"
  fi
  read_passes
  choose_emulated
  start_guest_maker
  build_programs
  if ! bash tests/wine/wine-root.sh ensure; then
    note_summary "behaviour tests: FAILED, no Wine root (see the lines above)"
    exit 1
  fi
  local failed=0
  run_native_passes || failed=1
  if [ ${#emulated[@]} -gt 0 ]; then run_emulated || failed=1; fi
  if $update_screenshot; then update_docs_screenshot; fi
  if [ "$failed" -ne 0 ]; then
    echo "Windows tests FAILED" >&2
    exit 1
  fi
  echo "Windows builds and Wine tests passed."
}

main "$@"

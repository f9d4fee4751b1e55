#!/usr/bin/env bash
# The block-level power-cut guest's job (scripts/block-power-cut.sh copies it into the share as
# job.sh; tests/blockcut/guest-init.sh runs it inside the host's root). For each file system and
# case of the plan: the file system goes on a loop disk behind device-mapper's log-writes target,
# one real run of the program is recorded there, and the disk is rebuilt as it stood at each
# flush and at points between flushes (write_log_replay). On each rebuilt disk the file system is
# checked, the program starts and closes, and what it kept is judged:
#   - the file system's check is clean (FAT's dirty bit aside: a cut never unmounts), except
#     between flushes on FAT and exFAT, which keep no journal: there it repairs (counted);
#   - test.txt holds exactly the old text or one the run typed;
#   - no text typed that had come back at an earlier flush is lost at a later cut;
#   - a backup holds a typed text that test.txt does not (never the old text, never a copy of
#     test.txt), or bytes that a repair of the file system made; a recovery file whose end a cut
#     tore may be kept as a .bak (counted);
#   - nothing else is left after the clean close, and the kernel logged no file-system error.
# Results go to /tmp/share/results: a RESULT line per file system and case, a FAIL line per
# faulty cut, a "cannot run" line for what could not be run. The exit status: 0 when every cut
# checked was sound, 1 when one was not, 4 when nothing could be checked.
set -uo pipefail
share=/tmp/share
# replay, driver, plan and cap: written by scripts/block-power-cut.sh.
replay="" driver="" plan="" cap=0
# shellcheck source=/dev/null
source "$share/settings.sh"
results=$share/results
: >"$results"
work=/tmp/work
mkdir -p "$work" "$HOME" /tmp/xdg /tmp/mnt/run /tmp/mnt/cut
chmod 700 /tmp/xdg
export XDG_RUNTIME_DIR=/tmp/xdg DM_DISABLE_UDEV=1 LC_ALL=C.UTF-8
checked=0 faults=0

say() { echo "$*" | tee -a "$results"; }

# One X server for every run of the program.
Xvfb :7 -nolisten tcp -screen 0 1024x768x24 >/tmp/xvfb.log 2>&1 &
for _ in $(seq 600); do [ -S /tmp/.X11-unix/X7 ] && break; sleep 0.1; done
if [ ! -S /tmp/.X11-unix/X7 ]; then
  say "cannot run: Xvfb did not start: $(tail -n3 /tmp/xvfb.log)"
  exit 4
fi
export DISPLAY=:7
for device in /dev/loop-control /dev/mapper/control; do
  [ -e "$device" ] || { say "cannot run: no $device (the loop or dm_mod module did not load)"; exit 4; }
done

# The texts: the old memo, as test.txt holds it before the run, and each text the run types.
bom=$'\xEF\xBB\xBF'
make_texts() {
  local case=$1 memo
  rm -f "$work"/text-*
  case "$case" in
    large) memo=$(yes 'A line of the memo, as long as a line of notes tends to be.' | head -n 38000 | sed 's/$/\r/') ;;
    undo) memo=$'削除する前のメモ\r\nそのまま残る行\r' ;;
    *) memo=$'notes\r' ;;
  esac
  printf '%s%s\n' "$bom" "$memo" >"$work/text-0"
  case "$case" in
    close | kill | large) printf '%sk%s\n' "$bom" "$memo" >"$work/text-1" ;;
    two)
      printf '%sa%s\n' "$bom" "$memo" >"$work/text-1"
      printf '%sb%s\n' "$bom" "$memo" >"$work/text-2"
      ;;
    # The memo with its first character deleted: what a cut that lost the undo (within the last
    # second) brings back.
    undo) printf '%s%s\n' "$bom" "${memo#削}" >"$work/text-1" ;;
  esac
}
# Which text a file holds: its number, or "none".
text_of() {
  local text
  for text in "$work"/text-*; do
    cmp -s "$1" "$text" && { echo "${text##*-}"; return; }
  done
  echo none
}

disk_size() {
  case "$1" in
    xfs) echo 320M ;;   # mkfs.xfs makes nothing smaller than 300 MB
    btrfs) echo 256M ;;
    *) echo 64M ;;
  esac
}
make_fs() {
  local fs=$1 device=$2
  case "$fs" in
    # FAT32 as on a stick, with 512-byte clusters so that 64 MB holds enough of them for FAT32.
    vfat) mkfs.vfat -F 32 -s 1 "$device" ;;
    exfat) mkfs.exfat "$device" ;;
    # Its inode tables and journal written now: a disk in use has long done so, and the run's log
    # then holds only what the program's run wrote.
    ext4) mke2fs -q -t ext4 -E nodiscard,lazy_itable_init=0,lazy_journal_init=0 "$device" ;;
    xfs) mkfs.xfs -q -K "$device" ;;
    btrfs) mkfs.btrfs -q -K "$device" ;;
  esac
}
# A file system's check, on the unmounted disk: prints what it found wrong, nothing when clean.
# The journaled ones are mounted and unmounted first, so that their journal is replayed as a
# restart would.
check_fs() {
  local fs=$1 device=$2 out
  case "$fs" in
    vfat)
      out=$(fsck.fat -n "$device" 2>&1)
      # A cut never unmounts, so the dirty bit is set (and differs from the backup boot sector's);
      # the free-cluster count is a hint the kernel writes back lazily; and clusters taken for a
      # file whose entry never reached the disk are lost space that the check gives back, not
      # damage. A file that holds a free cluster, or a chain shorter than its size, is damage.
      grep -v -E '^fsck\.fat |^There are differences between boot sector and its backup|^This is mostly harmless|^  65:0[01]/0[01]$|^  Not automatically fixing this|^Dirty bit is set|^ Automatically removing dirty bit|^Leaving filesystem unchanged|^/dev/.*: [0-9]+ files, |^Free cluster summary wrong|^  Auto-correcting\.$|^Reclaimed [0-9]+ unused clusters? ' <<<"$out"
      ;;
    exfat) fsck.exfat -n "$device" >"$work/fsck.out" 2>&1 || cat "$work/fsck.out" ;;
    *)
      mount -t "$fs" "$device" /tmp/mnt/cut 2>&1 || return 0
      umount /tmp/mnt/cut
      case "$fs" in
        ext4) out=$(e2fsck -fn "$device" 2>&1) || grep -v -E '^e2fsck [0-9]|^Pass [0-9]|^/dev/.*: [0-9]+/[0-9]+ files' <<<"$out" ;;
        xfs) out=$(xfs_repair -n "$device" 2>&1) || echo "$out" ;;
        btrfs) out=$(btrfs check --readonly "$device" 2>&1) || echo "$out" ;;
      esac
      ;;
  esac
}
unjournaled() { [ "$1" = vfat ] || [ "$1" = exfat ]; }
repair_fs() {
  case "$1" in
    vfat) fsck.fat -a "$2" >/dev/null 2>&1 ;;
    exfat) fsck.exfat -y "$2" >/dev/null 2>&1 ;;
  esac
}
# What the memo's folder holds, for telling cuts that left the same files apart from new ones.
folder_signature() {
  (cd "$1" && find . -type f -printf '%P %s\n' | sort && find . -type f ! -name noruteka -exec sha256sum {} + | sort) |
    sha256sum | cut -c1-32
}

# The run of a case on the disk behind the log, and the texts a sound end holds (for the cases
# that end with a close): test.txt's text and the backups' texts.
drive_case() {
  case "$1" in
    close | large) "$driver" /tmp/mnt/run/memo type k close ;;
    kill) "$driver" /tmp/mnt/run/memo type k kill 1500 ;;
    undo) "$driver" /tmp/mnt/run/memo delete-undo ;;
    two) "$driver" /tmp/mnt/run/memo two a b ;;
  esac
}
expected_end() {
  case "$1" in
    close | large) echo "1" ;;
    undo) echo "" ;;
    two) echo "1 2" ;;
  esac
}

# Whether a text the memo may come back with lacks part of the old text: the undo case's deletion,
# when its undo was lost. A start that brings such a text back keeps the old text as a backup before
# its save drops it (what the user could still have undone), and that backup is no backup for
# nothing.
drops_old_text() { [ "$case_name" = undo ] && [ "$1" = 1 ]; }

# Judges the program's start and close on a rebuilt disk; sets verdict (empty when sound), kept
# (the typed texts it kept) and torn (whether it kept a torn recovery file).
judge_folder() {
  local folder=$1 repaired_here=${2:-false} name held
  verdict="" kept="" torn=false
  if [ ! -f "$folder/test.txt" ]; then
    verdict="test.txt is gone; "
    return
  fi
  held=$(text_of "$folder/test.txt")
  if [ "$held" = none ]; then
    verdict="test.txt holds neither the old text nor a typed one ($(stat -c %s "$folder/test.txt") bytes); "
    return
  fi
  [ "$held" = 0 ] || kept=$held
  for name in $(cd "$folder" && ls -A); do
    case "$name" in
      noruteka | test.txt) ;;
      test.txt.*.bak)
        local backup
        backup=$(text_of "$folder/$name")
        if [ "$backup" = none ] && $repaired_here; then
          # Bytes the check's repair made (a file cut short): kept, as any bytes the memo did not show.
          :
        elif [ "$backup" = 0 ] && drops_old_text "$held"; then
          :
        elif [ "$backup" = none ] || [ "$backup" = 0 ] || [ "$backup" = "$held" ]; then
          verdict+="a backup for nothing: $name ($([ "$backup" = 0 ] && echo "the old text" || echo "text $backup")); "
        else
          kept+=" $backup"
        fi
        ;;
      .test.txt.recovery*.bak) torn=true ;;
      *) verdict+="left after a clean close: $name; " ;;
    esac
  done
}

# Rebuilds, checks and judges one cut: the disk in $work/cut.img.
cut_number=0
check_cut() {
  local fs=$1 what=$2 between=$3
  cut_number=$((cut_number + 1))
  local device problems signature reason="" repaired_here=false
  device=$(losetup -f --show "$work/cut.img")
  problems=$(check_fs "$fs" "$device")
  if [ -n "$problems" ] && $between && unjournaled "$fs"; then
    # FAT and exFAT keep no journal: between two flushes the kernel may have written any of its
    # blocks and not others, whatever the program did, so such a cut's damage is the file
    # system's. The check repairs it, as a user's would, and what the program keeps is judged.
    repair_fs "$fs" "$device"
    repaired=$((repaired + 1)) repaired_here=true
    [ "$repaired" -gt 3 ] || say "note $fs $case_name cut $cut_number ($what): repaired: $(tr '\n' ' ' <<<"$problems" | cut -c1-200)"
  elif [ -n "$problems" ]; then
    reason="the file system's check: $(tr '\n' ' ' <<<"$problems" | cut -c1-300); "
  fi
  if ! mount -t "$fs" "$device" /tmp/mnt/cut 2>"$work/mount.err"; then
    reason+="does not mount: $(cat "$work/mount.err"); "
  elif [ ! -d /tmp/mnt/cut/memo ]; then
    reason+="the memo's folder is gone; "
    umount /tmp/mnt/cut
  else
    signature="$(folder_signature /tmp/mnt/cut/memo) $repaired_here"
    if [ -n "${outcome_of[$signature]+set}" ]; then
      IFS='|' read -r kept torn verdict <<<"${outcome_of[$signature]}"
    else
      dmesg -C
      local status=0
      timeout 900 "$driver" /tmp/mnt/cut/memo start-close 2>"$work/driver.err" || status=$?
      if [ "$status" -eq 0 ]; then
        judge_folder /tmp/mnt/cut/memo "$repaired_here"
      else
        kept="" torn=false verdict="the program's start and close failed ($status): $(head -c 200 "$work/driver.err"); "
      fi
      local errors
      errors=$(dmesg | grep -E 'FAT-fs \(.*\): error|exFAT-fs \(.*\): error|EXT4-fs error|XFS \(.*\): (Corruption|Metadata)|BTRFS (error|critical)|read-only' | head -n3)
      [ -z "$errors" ] || verdict+="the kernel: $(tr '\n' ' ' <<<"$errors"); "
      # A file-system error is not the files' doing: a cut that leaves the same files on a sound
      # file system is run again.
      [ -n "$errors" ] || outcome_of[$signature]="$kept|$torn|$verdict"
      runs=$((runs + 1))
    fi
    reason+=$verdict
    ! $torn || torn_kept=$((torn_kept + 1))
    local text
    if [ "$case_name" = undo ]; then
      # The deletion, then its undo: once the memo came back undone after the deletion had come
      # back, the deletion never comes back again.
      if [ "$kept" = 1 ]; then
        ! $undone || reason+="the deletion came back after its undo had; "
        $between || deleted=true
      elif $deleted && ! $between; then
        undone=true
      fi
    else
      for text in $came_back; do
        case " $kept " in *" $text "*) ;; *) reason+="older than text $text, which had come back at an earlier cut; " ;; esac
      done
      # Only a flush's state is part of every later one: what came back between two flushes
      # may go again with the next cut (that holds other writes of the same stretch).
      $between || for text in $kept; do
        case " $came_back " in *" $text "*) ;; *) came_back+=" $text" ;; esac
      done
    fi
    umount /tmp/mnt/cut
  fi
  losetup -d "$device"
  checked=$((checked + 1))
  if [ -n "$reason" ]; then
    failed=$((failed + 1))
    say "FAIL $fs $case_name cut $cut_number ($what): $reason"
  fi
}

# The cut points of a log: every flush (or write through) after the run's mark, and between two of
# them, when the writes since the last flush are two or more, the first half of them alone and the
# second half alone. Prints "<last entry> <kind> [<skipped entries>...]" per cut, in time order.
plan_cuts() {
  awk '
    $2 ~ /M/ && $5 == "run" { started = 1; last = $1; writes = ""; n = 0; next }
    !started || $2 ~ /M/ { next }
    {
      if ($2 ~ /[FU]/) {
        if (n >= 2) {
          h = int(n / 2)
          print w[h] " between"
          skipped = ""
          for (i = 1; i <= h; i++) skipped = skipped " " w[i]
          print ($1 - 1) " between" skipped
        }
        print $1 " flush"
        n = 0
      } else {
        w[++n] = $1
      }
    }'
}
# At most cap cuts, evenly spread over the run, its first and last among them (0: all of them).
sample_cuts() {
  awk -v cap="$cap" '{ line[NR] = $0 } END {
    if (cap == 0 || NR <= cap) { for (i = 1; i <= NR; i++) print line[i]; exit }
    for (k = 0; k < cap; k++) { i = int(1 + k * (NR - 1) / (cap - 1) + 0.5); if (i != last) print line[i]; last = i }
  }'
}

run_case() {
  local fs=$1 case=$2 case_started=$SECONDS
  case_name=$case cut_number=0 failed=0 runs=0 torn_kept=0 repaired=0 came_back="" deleted=false undone=false
  declare -g -A outcome_of=()
  rm -rf "${work:?}"/*
  make_texts "$case"
  truncate -s "$(disk_size "$fs")" "$work/data.img"
  truncate -s 1G "$work/log.img"
  local data log
  if ! data=$(losetup -f --show "$work/data.img") || ! log=$(losetup -f --show "$work/log.img"); then
    say "cannot run $fs $case: no loop device"
    return
  fi
  if ! make_fs "$fs" "$data" >"$work/mkfs.log" 2>&1; then
    say "cannot run $fs $case: making the file system failed: $(tail -n2 "$work/mkfs.log" | tr '\n' ' ')"
    losetup -d "$data" "$log"
    return
  fi
  if ! mount -t "$fs" "$data" /tmp/mnt/run 2>"$work/mount.err"; then
    say "cannot run $fs $case: the kernel does not mount it: $(cat "$work/mount.err")"
    losetup -d "$data" "$log"
    return
  fi
  mkdir /tmp/mnt/run/memo
  cp "$share/noruteka" /tmp/mnt/run/memo/
  cp "$work/text-0" /tmp/mnt/run/memo/test.txt
  umount /tmp/mnt/run
  cp --sparse=always "$work/data.img" "$work/base.img"
  local table
  table="0 $(blockdev --getsz "$data") log-writes $data $log"
  if ! dmsetup create --noudevsync blockcut --table "$table" 2>"$work/dm.err"; then
    say "cannot run $fs $case: no log-writes target: $(cat "$work/dm.err")"
    losetup -d "$data" "$log"
    return
  fi
  mount -t "$fs" /dev/mapper/blockcut /tmp/mnt/run
  dmsetup message blockcut 0 mark run
  local started=$SECONDS status=0
  drive_case "$case" 2>"$work/driver.err" || status=$?
  local drove=$((SECONDS - started)) end_reason=""
  if [ "$status" -eq 126 ] || [ "$status" -eq 127 ] || [ "$status" -eq 2 ]; then
    # The driver itself did not run: nothing of the program's was tried.
    say "cannot run $fs $case: the driver did not run: $(head -c 300 "$work/driver.err")"
    umount /tmp/mnt/run
    dmsetup remove --noudevsync blockcut
    losetup -d "$data" "$log"
    return
  elif [ "$status" -ne 0 ]; then
    end_reason="the recorded run failed ($status): $(head -c 300 "$work/driver.err")"
  elif [ "$case" != kill ]; then
    # The recorded run itself ends with a clean close: its end is judged like a cut's.
    judge_folder /tmp/mnt/run/memo
    local words
    read -ra words <<<"$kept"
    [ "${words[*]}" = "$(expected_end "$case")" ] ||
      verdict+="kept the texts '$kept', not '$(expected_end "$case")'; "
    end_reason=$verdict
  fi
  umount /tmp/mnt/run
  dmsetup remove --noudevsync blockcut 2>>"$work/dm.err"
  losetup -d "$data" "$log"
  if [ -n "$end_reason" ]; then
    say "FAIL $fs $case the recorded run: $end_reason"
    faults=$((faults + 1))
    return
  fi
  "$replay" list "$work/log.img" >"$work/entries" || {
    say "cannot run $fs $case: the write log does not read"
    od -A d -t x1 "$work/log.img" | head -n 8
    cat "$work/dm.err"
    return
  }
  plan_cuts <"$work/entries" >"$work/all-cuts"
  sample_cuts <"$work/all-cuts" >"$work/cuts"
  local flushes betweens
  flushes=$(grep -c ' flush$' "$work/cuts")
  betweens=$(grep -c ' between' "$work/cuts")
  # The disk at the run's start, brought forward flush by flush; each cut is a copy of it with
  # the writes since the last flush laid on.
  cp --sparse=always "$work/base.img" "$work/at-flush.img"
  # From the log's first entry: the file system's mount came before the run's mark.
  local first=0 last kind skipped
  while read -r last kind skipped; do
    if [ "$kind" = flush ]; then
      "$replay" apply "$work/log.img" "$work/at-flush.img" "$first" "$last"
      first=$((last + 1))
      cp --sparse=always "$work/at-flush.img" "$work/cut.img"
      check_cut "$fs" "entry $last, a flush" false
    else
      cp --sparse=always "$work/at-flush.img" "$work/cut.img"
      # shellcheck disable=SC2086 # the skipped entries are separate arguments
      "$replay" apply "$work/log.img" "$work/cut.img" "$first" "$last" $skipped
      check_cut "$fs" "entry $last, between flushes${skipped:+, without entries ${skipped// /,}}" true
    fi
  done <"$work/cuts"
  faults=$((faults + failed))
  say "RESULT $fs $case: $cut_number cuts ($flushes at flushes, $betweens between; of $(wc -l <"$work/all-cuts") in the log), $runs distinct states run, $torn_kept kept a torn recovery file, $repaired repaired between flushes, $failed failed; the run took $drove s, the case $((SECONDS - case_started)) s"
}

# Each item: <file system>:<case>[:<at most so many cuts>].
for item in $plan; do
  IFS=: read -r fs case most <<<"$item"
  cap=${most:-$cap} run_case "$fs" "$case"
done
if [ "$checked" -eq 0 ]; then
  say "cannot run: no cut was checked"
  exit 4
fi
[ "$faults" -eq 0 ] || exit 1
exit 0

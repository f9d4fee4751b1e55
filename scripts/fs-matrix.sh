#!/usr/bin/env bash
# The real program on every file system this machine can mount, as a table: for each one a fresh
# 128 MiB file system (a loop image, a FUSE driver's image, a tmpfs, an overlay over a tmpfs) and
# build/fs_matrix_cases on it (open, type, close; type, 1.5 s, SIGKILL, restart; both with a
# 2.3 MB memo; two copies on a small and on a 2.3 MB memo; a disk that fills while typing). Says
# which file systems it could not mount and why, and ends with one line of what it ran. Needs root
# (loop devices, mounts, FUSE), Xvfb and the file systems' tools (scripts/install-deps.sh test).
# The test command runs it without fusefat (whose driver can stop answering) and sshfs (which needs
# an ssh server on this machine).
# Usage: scripts/fs-matrix.sh [NAME...]   (default: ext4 btrfs xfs vfat exfat tmpfs overlay
#        fusefat exfat-fuse ntfs-3g sshfs fuse-overlayfs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "fs-matrix: needs root to mount file systems" >&2; exit 2; }
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORUTEKA_TESTS=ON -DNORUTEKA_BENCH=ON >/dev/null
cmake --build "$root/build" -j2 --target fs_matrix_cases noruteka >/dev/null
cases="$root/build/fs_matrix_cases"

kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(ext4 btrfs xfs vfat exfat tmpfs overlay fusefat exfat-fuse ntfs-3g sshfs
                                 fuse-overlayfs)
work=$(mktemp -d /tmp/noruteka-fs-matrix.XXXXXX)
mounts=()  # innermost last
loops=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" 2>/dev/null || true; done
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A loop device over a fresh image of 128 MiB (xfs takes no less than 300 MB); its name in $loop.
new_loop() {
  truncate -s "${2:-128M}" "$1"
  loop=$(losetup -f --show "$1")
  loops+=("$loop")
}

# Mounts a fresh file system of kind $1 at $2, or says on stdout why it cannot. Run in this shell,
# not in a subshell: it records what to unmount.
mount_kind() {
  local kind=$1 at=$2 image="$work/$1.img" loop
  mkdir -p "$at"
  case $kind in
    ext4 | btrfs | xfs | vfat | exfat)
      command -v "mkfs.$kind" >/dev/null || { echo "no mkfs.$kind"; return 1; }
      grep -qw "$kind" /proc/filesystems || modprobe "$kind" 2>/dev/null || true
      grep -qw "$kind" /proc/filesystems || { echo "this kernel has no $kind (nor its module)"; return 1; }
      new_loop "$image" "$([ "$kind" = xfs ] && echo 320M || echo 128M)"
      "mkfs.$kind" "$loop" >/dev/null 2>&1 || { echo "mkfs.$kind failed"; return 1; }
      mount -t "$kind" "$loop" "$at" 2>/dev/null || { echo "mount -t $kind failed"; return 1; } ;;
    tmpfs) mount -t tmpfs -o size=128M tmpfs "$at" ;;
    overlay | fuse-overlayfs)
      mkdir -p "$work/$kind.layers"
      mount -t tmpfs -o size=128M tmpfs "$work/$kind.layers"
      mounts+=("$work/$kind.layers")
      mkdir -p "$work/$kind.layers/lower" "$work/$kind.layers/upper" "$work/$kind.layers/work"
      local options="lowerdir=$work/$kind.layers/lower,upperdir=$work/$kind.layers/upper,workdir=$work/$kind.layers/work"
      if [ "$kind" = overlay ]; then
        mount -t overlay overlay -o "$options" "$at" 2>/dev/null || { echo "mount -t overlay failed"; return 1; }
      else
        command -v fuse-overlayfs >/dev/null || { echo "no fuse-overlayfs"; return 1; }
        fuse-overlayfs -o "$options" "$at" 2>/dev/null || { echo "fuse-overlayfs failed"; return 1; }
      fi ;;
    fusefat)
      command -v fusefat >/dev/null || { echo "no fusefat"; return 1; }
      truncate -s 128M "$image" && mkfs.vfat "$image" >/dev/null
      fusefat -o rw+ "$image" "$at" >/dev/null 2>&1 || { echo "fusefat failed"; return 1; } ;;
    exfat-fuse)
      command -v mount.exfat-fuse >/dev/null || { echo "no exfat-fuse"; return 1; }
      new_loop "$image"
      mkfs.exfat "$loop" >/dev/null 2>&1 || { echo "mkfs.exfat failed"; return 1; }
      mount.exfat-fuse "$loop" "$at" >/dev/null 2>&1 || { echo "exfat-fuse failed"; return 1; } ;;
    ntfs-3g)
      command -v ntfs-3g >/dev/null || { echo "no ntfs-3g"; return 1; }
      new_loop "$image"
      mkfs.ntfs -q -F -f "$loop" >/dev/null 2>&1 || { echo "mkfs.ntfs failed"; return 1; }
      ntfs-3g "$loop" "$at" >/dev/null 2>&1 || { echo "ntfs-3g failed"; return 1; } ;;
    sshfs)
      command -v sshfs >/dev/null || { echo "no sshfs"; return 1; }
      command -v /usr/sbin/sshd >/dev/null || { echo "no sshd to serve it over localhost (openssh-server is not installed)"; return 1; }
      echo "sshfs over localhost is not set up by this script"; return 1 ;;
    *) echo "unknown kind"; return 1 ;;
  esac
  mounts+=("$at")
}

echo "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), kernel $(uname -r)"
table=()
unmounted=()
all_ok=true
details=()
for kind in "${kinds[@]}"; do
  at="$work/$kind"
  if ! mount_kind "$kind" "$at" >"$work/why"; then
    unmounted+=("$kind: $(cat "$work/why")")
    continue
  fi
  mounted_as=$(findmnt -n -o FSTYPE --target "$at" || true)
  started=$(date +%s)
  # A FUSE driver that stops answering (fusefat can) would hold the cases for good: after 5
  # minutes its connection is aborted and the cases are ended.
  "$cases" "$at" >"$work/out" 2>&1 &
  pid=$!
  for ((waited = 0; waited < 300; waited++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 1
  done
  if kill -0 "$pid" 2>/dev/null; then
    # The mount's device from mountinfo: anything that looks at the mount itself would hang too.
    device=$(awk -v at="$at" '$5 == at { print $3 }' /proc/self/mountinfo)
    abort="/sys/fs/fuse/connections/${device#*:}/abort"
    if [ -w "$abort" ]; then echo 1 >"$abort"; fi
    kill "$pid" 2>/dev/null || true
    echo "case matrix BAD stopped after 300 s" >>"$work/out"
  fi
  wait "$pid" || all_ok=false
  out=$(cat "$work/out")
  row=$(printf '%-15s %-20s' "$kind" "$mounted_as")
  while read -r word name result rest; do
    [ "$word" = case ] || continue
    if [ "$result" = ok ]; then row+=" $(printf '%-5s' ok)"; else row+=" $(printf '%-5s' BAD)"; details+=("$kind $name: $rest"); fi
  done <<<"$out"
  row+=" $(( $(date +%s) - started )) s"
  table+=("$row")
  kept=$(grep -o 'disk_fills: [0-9]* of 300 keys kept' <<<"$out" || true)
  [ -z "$kept" ] || details+=("$kind $kept")
done

printf '%-15s %-20s %s\n' "file system" "mounted as" "close kill lclos lkill 2copy l2cop full  time"
for row in "${table[@]}"; do echo "$row"; done
for line in "${details[@]:-}"; do [ -z "$line" ] || echo "  $line"; done
for line in "${unmounted[@]:-}"; do [ -z "$line" ] || echo "not mounted: $line"; done
if [ ${#table[@]} -eq 0 ]; then
  echo "fs-matrix: not run: no file system could be mounted here"
  exit 0
fi
$all_ok || { echo "fs-matrix: FAILED on ${#table[@]} file systems (see BAD above)"; exit 1; }
not_mounted=""
[ ${#unmounted[@]} -eq 0 ] || not_mounted="; not mounted here: ${#unmounted[@]} (listed above)"
echo "fs-matrix: passed on ${#table[@]} file systems, 7 cases each$not_mounted"

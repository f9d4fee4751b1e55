#!/usr/bin/env bash
# Power cuts at the block level: one real run of the program per file system and case, recorded
# write by write, and the disk rebuilt as it stood at each flush and at points between flushes;
# the program then starts on each rebuilt disk, and what it finds and keeps is checked.
#
# Usage: scripts/block-power-cut.sh [--all] [--build <dir>]
#   (default)  the test command's set: the cases and file systems that matter most, cut points
#              sampled, within 10 minutes on two cores
#   --all      every file system (vfat, exFAT, ext4, xfs, btrfs) and case, every cut point
#   --only "<fs>:<case>[:<most cuts>]..."  just these (fs: vfat exfat ext4 xfs btrfs; case: close
#              kill large undo two), every cut point or at most so many
#   --build    the build folder holding noruteka, write_log_replay and blockcut_driver (build/)
#
# The guest boots Debian 12's own kernel (its package unpacked, never installed) in QEMU's
# full-system emulator (TCG: no KVM needed), with the host's root shared read-only over 9p, so
# that the guest runs the host's Xvfb, Qt, file-system tools and the built program. In it the job
# (tests/blockcut/guest-job.sh) puts each file system on a loop disk behind device-mapper's
# log-writes target, which records every write and flush. The kernel and its initramfs are made
# once per machine under NORUTEKA_BLOCKCUT_VM (default /var/cache/noruteka/block-vm), a stamp
# written last (tests/lib/made-once.sh).
#
# It prints the cuts tried per file system and case. It fails when a cut finds a fault of the
# program, and when it checked nothing; what it could not run (no 9p, a missing module or tool)
# it says plainly.
set -euo pipefail
# shellcheck source=tests/lib/made-once.sh
source "$(dirname "$0")/../tests/lib/made-once.sh"
# shellcheck source=tests/lib/debian-kernel.sh
source "$(dirname "$0")/../tests/lib/debian-kernel.sh"

checkout=$(cd "$(dirname "$0")/.." && pwd)
vm=${NORUTEKA_BLOCKCUT_VM:-/var/cache/noruteka/block-vm}
# The guest's recipe: a change to what is made below raises it, so that guests made before are
# made again.
recipe=1
modules=(virtio_pci virtio_blk 9pnet_virtio 9p loop dm_log_writes crc32c_generic
  vfat nls_cp437 nls_utf8 nls_ascii exfat ext4 xfs btrfs)
# The guest's tools, all run from the host's root.
tools=(qemu-system-x86_64 dmsetup losetup mkfs.vfat fsck.fat mkfs.exfat fsck.exfat mke2fs e2fsck
  mkfs.xfs xfs_repair mkfs.btrfs btrfs Xvfb strip)

fail() {
  echo "block-power-cut: $*" >&2
  exit 1
}

all=false only="" build=$checkout/build
while [ $# -gt 0 ]; do
  case "$1" in
    --all) all=true ;;
    --only)
      only=$2
      shift
      ;;
    --build)
      build=$(realpath "$2")
      shift
      ;;
    *) fail "usage: $0 [--all] [--build <dir>]" ;;
  esac
  shift
done

stamp_text() {
  echo "noruteka block vm $recipe: ${modules[*]}; init $(sha256sum <"$checkout/tests/blockcut/guest-init.sh" | cut -c1-16)"
}
vm_is_whole() {
  [ -f "$vm/vmlinux" ] && [ -f "$vm/initrd.gz" ] || return 1
  [ "$(cat "$vm/.noruteka-stamp" 2>/dev/null)" = "$(stamp_text)" ]
}
guest_can_be_made() {
  local tool
  for tool in busybox dpkg-deb apt-get xz; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test installs it)"
  done
  dpkg-query -L busybox-static 2>/dev/null | grep -q '/bin/busybox$' ||
    fail "busybox-static is missing (scripts/install-deps.sh test installs it)"
}
make_guest() {
  local building=$1 log=$2
  mkdir -p "$building"
  echo "-- making the block-level guest at $vm (once per machine; log: $log)"
  local version
  version=$(debian_kernel_unpack "$building" "$log")
  local tree=$building/initramfs
  mkdir -p "$tree"/{bin,dev,proc,sys}
  # busybox-static's own file: the initramfs has no libraries for a dynamically linked busybox.
  cp "$(dpkg-query -L busybox-static | grep '/bin/busybox$' | head -n1)" "$tree/bin/busybox"
  debian_kernel_modules "$building" "$version" "$tree/modules" "${modules[@]}"
  cp "$checkout/tests/blockcut/guest-init.sh" "$tree/init"
  chmod +x "$tree/init"
  (cd "$tree" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$building/initrd.gz"
  rm -rf "$tree" "$building/kernel"
  stamp_text >"$building/.noruteka-stamp"
}
guest_made() { echo "-- block-level guest made in $1 s, $(du -sh "$vm" | cut -f1) on disk"; }

# What this machine lacks to run the cuts at all: said plainly, and the run fails, since a run
# that checks nothing must not pass.
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || fail "cannot run: $tool is missing (scripts/install-deps.sh test installs it)"
done
for program in noruteka write_log_replay blockcut_driver; do
  found=$(find "$build" -name "$program" -type f -perm -u+x 2>/dev/null | head -n1)
  [ -n "$found" ] || fail "cannot run: no $program in $build (build the project with NORUTEKA_TESTS=ON first)"
  declare "path_$program=$found"
done

made_once "$vm" "block-level guest" vm_is_whole guest_can_be_made make_guest guest_made

# The share: the job, its settings and the stripped program in; the results and the console out.
share=$(mktemp -d -t noruteka-blockcut.XXXXXX)
trap 'rm -rf "$share"' EXIT
cp "$checkout/tests/blockcut/guest-job.sh" "$share/job.sh"
# The tools go in through the share: the guest has a /tmp of its own, where a build folder may be.
# path_* are set by declare above.
# shellcheck disable=SC2154
cp "$path_write_log_replay" "$path_blockcut_driver" "$share/"
{
  echo "replay=/tmp/share/write_log_replay"
  echo "driver=/tmp/share/blockcut_driver"
  if [ -n "$only" ]; then
    echo "plan='$only'"
    echo "cap=0"
  elif $all; then
    echo "plan='vfat:close vfat:kill vfat:large vfat:undo vfat:two exfat:close exfat:kill exfat:large exfat:undo exfat:two ext4:close ext4:kill ext4:large ext4:undo ext4:two xfs:close xfs:kill xfs:large xfs:undo xfs:two btrfs:close btrfs:kill btrfs:large btrfs:undo btrfs:two'"
    echo "cap=0"
  else
    # FAT32's save, every cut of it; the rest sampled: at most so many cuts per case.
    echo "plan='vfat:close:0 vfat:undo:0 vfat:kill:0 ext4:close:16 ext4:two:6 exfat:close:8'"
    echo "cap=0"
  fi
} >"$share/settings.sh"
# The copy that goes onto each file system: without its debugging sections, so that it fits a
# small disk. path_noruteka is set by declare above.
# shellcheck disable=SC2154
strip -o "$share/noruteka" "$path_noruteka"

start=$SECONDS
smp=$(($(nproc) < 2 ? $(nproc) : 2))
status=0
# -nic none: the job needs no network. timeout ends QEMU (our own child) if the guest never powers off.
timeout --kill-after=30 "${NORUTEKA_BLOCKCUT_TIMEOUT:-3000}" \
  qemu-system-x86_64 -accel tcg,thread=multi -smp "$smp" -cpu max -m 3G \
  -nographic -no-reboot -nic none \
  -kernel "$vm/vmlinux" -initrd "$vm/initrd.gz" -append "console=ttyS0 quiet loglevel=3" \
  -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap,id=hostroot" \
  -virtfs "local,path=$share,mount_tag=share,security_model=none,id=share" \
  </dev/null >"$share/console.log" 2>&1 || status=$?
elapsed=$((SECONDS - start))
keep_console() {
  cp "$share/console.log" "${TMPDIR:-/tmp}/noruteka-blockcut-console.log"
  echo "block-power-cut: the guest's console is kept in ${TMPDIR:-/tmp}/noruteka-blockcut-console.log" >&2
}
if [ "$status" -ne 0 ] || [ ! -s "$share/job-status" ]; then
  keep_console
  grep '^init:' "$share/console.log" >&2 || true
  fail "cannot run: the guest did not bring the job's status back (QEMU's status $status after $elapsed s)"
fi
cat "$share/results"
echo "-- the guest ran for $elapsed s"
job_status=$(cat "$share/job-status")
# The counts: every cut tried, and per file system and case.
counts=$(awk '/^FAIL / { failed++ } /^RESULT / { sub(/:$/, "", $3); total += $4; each = each sep $2 " " $3 " " $4; sep = ", " }
  END { printf "%d cuts, %d failed (%s)", total, failed, each }' "$share/results")
if [ "$job_status" -ne 0 ]; then
  keep_console
  fail "$counts; the guest's job ended with $job_status"
fi
echo "block-power-cut: $counts$(grep -q '^cannot run' "$share/results" && echo "; could not run: $(sed -n 's/^cannot run //p' "$share/results" | paste -sd';' -)")"

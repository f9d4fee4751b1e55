#!/usr/bin/env bash
# Makes, once per machine, an emulated x86 guest whose Wine runs the 32-bit noruteka.exe, and runs one job in it.
#
# Usage: tests/wine/wine-vm.sh ensure                  makes the guest unless a whole one is there
#        tests/wine/wine-vm.sh run <share> <seconds>   boots the guest, runs <share>/job.sh in it, powers
#                                                   it off; the job's exit status, or 1 when the
#                                                   guest did not bring one back within <seconds>
#
# Why a guest: Wine's WoW64 runs a 32-bit program's code in a 32-bit code segment of its 64-bit
# process, and some machines' kernels run no 32-bit code at all. QEMU's full-system emulator
# (TCG: no /dev/kvm needed) emulates a whole x86-64 machine whose kernel, Debian's own, does. It
# runs everything some ten times slower, so the driver's waits are stretched by
# NORUTEKA_WINE_TIME_SCALE (the job sets it), and the passes it runs are chosen by
# scripts/test-windows.sh.
#
# The guest, under NORUTEKA_WINE_VM (default /var/cache/noruteka/wine-vm):
#   vmlinux     Debian 12's kernel (linux-image-amd64), unpacked from its package with dpkg-deb, not
#               installed, and stored uncompressed: QEMU boots it directly, and unpacking it inside
#               the emulated CPU would cost half a minute per boot
#   initrd.gz   busybox-static and the virtio, ext4 and 9p modules: mounts the image and the share,
#               runs the job in the image with chroot, powers off
#   guest.img   an ext4 image (mke2fs -d) of the Wine root of tests/wine/wine-root.sh plus Xvfb, with
#               two ready prefixes, /root/prefix-1252 and /root/prefix-932: making a prefix whose
#               32-bit half is filled takes some ten minutes emulated, so it is done once, here
#   .noruteka-stamp  written last: what the guest was made from, and the image's size and time
# It is made under another name and renamed when whole, so a guest cut short is never taken for
# a whole one; a stamp that no longer matches (another recipe, another Wine root, an image
# changed since) makes it again. Jobs never change the image: QEMU boots it with snapshot=on, so
# their writes go to a temporary overlay that ends with the run.
#
# The share: <share> is the guest's /share (9p). The job (a bash script, job.sh) finds its
# inputs there and leaves its results there; the guest's init writes the job's exit status to
# <share>/job-status, and the console (kernel and job output) goes to <share>/console.log.
set -euo pipefail
# shellcheck source=tests/lib/made-once.sh
source "$(dirname "$0")/../lib/made-once.sh"

# This folder, tests/wine/: the guest's programs and settings.
here=$(cd "$(dirname "$0")" && pwd)
vm=${NORUTEKA_WINE_VM:-/var/cache/noruteka/wine-vm}
wine_root=${NORUTEKA_WINE_ROOT:-/var/cache/noruteka/wine-root}
settings=$here/prefix-settings.reg
# The guest's recipe: a change to what is made below, or to the guest's programs it copies in
# (tests/wine/guest-init.sh, tests/wine/guest-prefixes.sh and the wine-env.sh it sources), raises
# it, so that guests made before are made again. 2: the prefix's first start no longer runs a
# second wineboot beside Wine's own. 3: the init reads its list of modules line by line.
recipe=3
# The modules the initramfs loads, in dependency order (paths under the kernel's modules folder).
modules=(drivers/virtio/virtio_ring drivers/virtio/virtio drivers/virtio/virtio_pci_legacy_dev
  drivers/virtio/virtio_pci_modern_dev drivers/virtio/virtio_pci drivers/block/virtio_blk lib/crc16
  fs/mbcache fs/jbd2/jbd2 crypto/crc32c_generic fs/ext4/ext4 fs/netfs/netfs fs/fscache/fscache
  net/9p/9pnet net/9p/9pnet_virtio fs/9p/9p)
# What the guest's Wine root has beyond the one Wine runs in here: its own X server.
guest_packages=(xvfb xauth)

fail() {
  echo "wine-vm: $*" >&2
  exit 1
}

# What the guest is made from: a guest made from anything else is made again.
stamp_text() {
  echo "noruteka wine vm $recipe: $(cat "$wine_root/.noruteka-stamp" 2>/dev/null) + ${guest_packages[*]};" \
    "settings $(sha256sum <"$settings" | cut -c1-16)"
}
image_identity() { stat -c '%s %Y' "$1/guest.img"; }

vm_is_whole() {
  [ -f "$vm/vmlinux" ] && [ -f "$vm/initrd.gz" ] && [ -f "$vm/guest.img" ] || return 1
  [ "$(cat "$vm/.noruteka-stamp" 2>/dev/null)" = "$(stamp_text)
image $(image_identity "$vm")" ]
}

# Boots the guest in <dir> with <share> as /share and runs <share>/job.sh; image_mode is
# "snapshot=on" for a job (the image stays as made) or "snapshot=off" while the guest is made.
boot() {
  local dir=$1 share=$2 seconds=$3 image_mode=$4
  rm -f "$share/job-status"
  local smp=$(($(nproc) < 2 ? $(nproc) : 2))
  # -cpu max with SMAP off: with SMAP, QEMU 7.2's TCG makes every Wine process die at its first
  # return to user mode (the guest logs a page fault on iretq). -nic none: the job needs no network.
  # timeout ends QEMU (our own child) if the guest never powers off.
  local status=0
  timeout --kill-after=30 "$seconds" \
    qemu-system-x86_64 -accel tcg,thread=multi -smp "$smp" -cpu max,-smap -m 6G \
    -nographic -no-reboot -nic none \
    -kernel "$dir/vmlinux" -initrd "$dir/initrd.gz" \
    -append "console=ttyS0 quiet loglevel=3 noruteka.job=job.sh" \
    -drive "file=$dir/guest.img,format=raw,if=virtio,cache=unsafe,$image_mode" \
    -virtfs "local,path=$share,mount_tag=share,security_model=none,id=share" \
    </dev/null >"$share/console.log" 2>&1 || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "wine-vm: the guest did not power off within $seconds s (console: $share/console.log)" >&2
    return 1
  fi
  [ "$status" -eq 0 ] || {
    echo "wine-vm: QEMU ended with $status (console: $share/console.log)" >&2
    return 1
  }
  [ -s "$share/job-status" ] || {
    echo "wine-vm: the guest powered off without the job's status (console: $share/console.log)" >&2
    return 1
  }
  return "$(cat "$share/job-status")"
}

# Debian's kernel, unpacked: the version linux-image-amd64 names today.
make_kernel() {
  local dir=$1 log=$2 package
  package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n1)
  [ -n "$package" ] || fail "apt knows no linux-image-amd64 (is Debian's archive in apt's sources?)"
  mkdir -p "$dir/kernel"
  # apt's lists may be older than the archive: read them again once when the download fails.
  (cd "$dir/kernel" && { apt-get download "$package" >>"$log" 2>&1 ||
    { apt-get update -qq >>"$log" 2>&1 && apt-get download "$package" >>"$log" 2>&1; }; }) ||
    fail "could not download $package (see $log)"
  dpkg-deb -x "$dir"/kernel/"$package"_*.deb "$dir/kernel/unpacked"
  local version=${package#linux-image-}
  local image=$dir/kernel/unpacked/boot/vmlinuz-$version
  # The bzImage holds the kernel as one xz stream after its set-up code; xz (xz-utils, which
  # dpkg-dev brings; busybox's unxz lacks the x86 filter the kernel is packed with) stops with an
  # error at the bytes after the stream, so its output is judged by its ELF header instead.
  local offset
  offset=$(LC_ALL=C grep -obUaP '\xFD7zXZ\x00' "$image" | head -n1 | cut -d: -f1)
  [ -n "$offset" ] || fail "no xz stream in $image"
  tail -c +"$((offset + 1))" "$image" | xz -dc >"$dir/vmlinux" 2>/dev/null || true
  [ "$(head -c 4 "$dir/vmlinux" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || fail "could not unpack $image"
  echo "$version"
}

# The initramfs: busybox, the modules, and an init that runs the job named on the command line.
make_initramfs() {
  local dir=$1 version=$2
  local tree=$dir/initramfs kernel_modules=$dir/kernel/unpacked/lib/modules/$version
  mkdir -p "$tree"/{bin,dev,proc,sys,newroot,modules}
  # busybox-static's own file: the initramfs has no libraries for a dynamically linked busybox.
  local busybox
  busybox=$(dpkg-query -L busybox-static 2>/dev/null | grep '/bin/busybox$' | head -n1)
  [ -n "$busybox" ] || fail "busybox-static is missing (scripts/install-deps.sh test installs it)"
  cp "$busybox" "$tree/bin/busybox"
  local module
  for module in "${modules[@]}"; do
    if [ -f "$kernel_modules/kernel/$module.ko" ]; then
      cp "$kernel_modules/kernel/$module.ko" "$tree/modules/"
      basename "$module" >>"$tree/modules/order"
    elif ! grep -q "kernel/$module.ko" "$kernel_modules/modules.builtin"; then
      fail "the kernel $version has no module $module"
    fi
  done
  cp "$here/guest-init.sh" "$tree/init"
  chmod +x "$tree/init"
  (cd "$tree" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$dir/initrd.gz"
  rm -rf "$tree"
}

# The guest's root: the Wine root plus Xvfb, in a mount namespace of its own for apt.
make_guest_root_inside() {
  local tree=$1 log=$2
  mount -t proc proc "$tree/proc"
  mount --bind /dev "$tree/dev"
  mount --bind /sys "$tree/sys"
  cp /etc/resolv.conf "$tree/etc/resolv.conf" 2>/dev/null || true
  chroot "$tree" apt-get update -qq >>"$log" 2>&1
  chroot "$tree" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${guest_packages[@]}" >>"$log" 2>&1
  chroot "$tree" apt-get clean
  rm -rf "$tree/var/lib/apt/lists/"*
  umount "$tree/sys" "$tree/dev" "$tree/proc"
}

# The job that makes the prefixes (tests/wine/guest-prefixes.sh), run once in the new guest, which
# writes to its image.
write_prefix_job() {
  local share=$1
  cp "$settings" "$share/settings.reg"
  cp "$here/wine-env.sh" "$share/"
  cp "$here/guest-prefixes.sh" "$share/job.sh"
}

guest_can_be_made() {
  local tool
  for tool in qemu-system-x86_64 busybox mke2fs dpkg-deb apt-get xz; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh test installs it)"
  done
}
make_guest() {
  local building=$1 log=$2 start=$SECONDS
  mkdir -p "$building"
  echo "-- making the emulated guest at $vm (once per machine, some 20 minutes; log: $log)"
  local version
  version=$(make_kernel "$building" "$log")
  make_initramfs "$building" "$version"
  rm -rf "$building/kernel"
  local tree=$building/root
  cp -a "$wine_root" "$tree"
  rm -f "$tree/.noruteka-stamp"
  unshare --mount --propagation private bash "$0" make-root-inside "$tree" "$log" ||
    fail "could not add ${guest_packages[*]} to the guest's root (see $log)"
  # 12 GB, sparse: the root with both prefixes fills some 4.5 GB, and each job's writes go to an
  # overlay elsewhere.
  mke2fs -q -t ext4 -L noruteka -d "$tree" "$building/guest.img" 12G >>"$log" 2>&1 ||
    fail "mke2fs could not make the guest's image (see $log)"
  rm -rf "$tree"
  echo "-- guest image made in $((SECONDS - start)) s; making its Wine prefixes in it (emulated)"
  local share=$building/share
  mkdir -p "$share"
  write_prefix_job "$share"
  boot "$building" "$share" 3600 snapshot=off || {
    cat "$share"/console.log >>"$log" 2>/dev/null || true
    fail "the guest could not make its Wine prefixes (see $log)"
  }
  cat "$share/console.log" >>"$log"
  grep '^prefix-job:' "$share/console.log" || true
  rm -rf "$share"
  printf '%s\nimage %s\n' "$(stamp_text)" "$(image_identity "$building")" >"$building/.noruteka-stamp"
}
guest_made() { echo "-- emulated guest made in $1 s, $(du -sh "$vm" | cut -f1) on disk"; }
ensure() {
  vm_is_whole && return 0
  [ -f "$wine_root/.noruteka-stamp" ] || fail "no Wine root at $wine_root (tests/wine/wine-root.sh ensure makes it)"
  made_once "$vm" guest vm_is_whole guest_can_be_made make_guest guest_made
}

case "${1:-}" in
  ensure) ensure ;;
  run)
    [ $# -eq 3 ] || fail "usage: $0 run <share> <seconds>"
    vm_is_whole || fail "no whole guest at $vm (run: $0 ensure)"
    [ -f "$2/job.sh" ] || fail "no job.sh in $2"
    boot "$vm" "$(realpath "$2")" "$3" snapshot=on
    ;;
  make-root-inside) make_guest_root_inside "$2" "$3" ;;
  *)
    echo "usage: $0 ensure | run <share> <seconds>" >&2
    exit 2
    ;;
esac

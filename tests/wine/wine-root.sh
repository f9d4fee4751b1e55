#!/usr/bin/env bash
# Makes, once per machine, the Debian 13 root whose Wine 10 runs the 32-bit noruteka.exe, and runs commands in it.
#
# Usage: tests/wine/wine-root.sh ensure                     makes the root unless a whole one is there
#        tests/wine/wine-root.sh run <dir>... -- <command>  runs <command> in the root, with each <dir>
#                                                        of this machine seen at its own path there
#        NORUTEKA_WINE_READ_ONLY=<dir> ... run ...       <dir> (one of the <dir>s or inside one) is
#                                                        read-only for the command, even for root
#
# Why a root of its own: a 32-bit Windows program needs a Wine whose 64-bit process runs the
# 32-bit code itself (WoW64), as no 32-bit Linux program is started. Debian 12's Wine 8 cannot
# paint our window that way; Debian 13's Wine 10 can. WoW64 still needs a kernel that runs 32-bit
# code in a 64-bit process; where it runs none, scripts/test-windows.sh says so and tests the
# 64-bit program in the 32-bit one's place. The root is a minimal Debian 13 made
# with debootstrap from the mirror apt uses here, with wine64, libwine:i386 and the fonts the
# tests read; the 32-bit Windows DLLs of libwine:i386 are copied beside the 64-bit Wine, which is
# where its WoW64 looks for them.
#
# The root lives outside any checkout (NORUTEKA_WINE_ROOT, default /var/cache/noruteka/wine-root)
# and is reused while its stamp names the same contents and its wine64 is there. It is built
# under another name and renamed when done, so a root cut short is never taken for a whole one.
#
# Mounts: every command runs in a mount namespace of its own (unshare), where /proc, /dev, /sys,
# the X socket folder and the given folders are mounted into the root. Those mounts are never seen
# outside, and the trap below also takes them down on any exit; the kernel drops whatever is left
# when the namespace's last process ends.
set -euo pipefail
# shellcheck source=tests/lib/made-once.sh
source "$(dirname "$0")/../lib/made-once.sh"
# WINE64, the Wine program at its path in the root.
# shellcheck source=tests/wine/wine-env.sh
source "$(dirname "$0")/wine-env.sh"

wine_root=${NORUTEKA_WINE_ROOT:-/var/cache/noruteka/wine-root}
suite=trixie
packages=(wine64 libwine:i386 fonts-wine fonts-ipafont-gothic)
# The stamp names what the root holds: a root made from another list is made again.
stamp_text="noruteka wine root 1: $suite ${packages[*]}"
wow64_dlls=usr/lib/x86_64-linux-gnu/wine/i386-windows

fail() {
  echo "wine-root: $*" >&2
  exit 1
}

root_is_whole() {
  [ "$(cat "$wine_root/.noruteka-stamp" 2>/dev/null)" = "$stamp_text" ] &&
    [ -x "$wine_root$WINE64" ] && [ -f "$wine_root/$wow64_dlls/kernel32.dll" ]
}

# The Debian mirror apt uses on this machine (one-line or deb822 sources).
debian_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed -n -E -e 's|^deb +(\[[^]]*\] +)?(https?://[^ ]*/debian/?) .*|\2|p' -e 's|^URIs: *(https?://[^ ]*/debian/?)$|\1|p' |
    head -n1)
  echo "${uri:-http://deb.debian.org/debian}"
}

# Mounts what a program in the root needs, recording each mount for unmount_all.
mounted=()
mount_into() {
  local target=$1/${3#/}
  shift
  mkdir -p "$target"
  case $1 in
    proc) mount -t proc proc "$target" ;;
    *) mount --bind "$1" "$target" ;;
  esac
  mounted+=("$target")
}
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
}
mount_system() {
  local dir=$1
  mount_into "$dir" proc /proc
  mount_into "$dir" /dev /dev
  [ -d /dev/pts ] && mountpoint -q /dev/pts && mount_into "$dir" /dev/pts /dev/pts
  mount_into "$dir" /sys /sys
}

# Inside a private mount namespace: debootstrap, then the packages, then the stamp, written last.
make_inside() {
  local dir=$1 log=$2
  trap unmount_all EXIT
  debootstrap --variant=minbase --arch=amd64 "$suite" "$dir" "$(debian_mirror)" >>"$log" 2>&1
  mount_system "$dir"
  cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
  chroot "$dir" dpkg --add-architecture i386
  chroot "$dir" apt-get update -qq >>"$log" 2>&1
  chroot "$dir" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${packages[@]}" >>"$log" 2>&1
  mkdir -p "$dir/$wow64_dlls"
  cp -a "$dir/usr/lib/i386-linux-gnu/wine/i386-windows/." "$dir/$wow64_dlls/"
  chroot "$dir" apt-get clean
  rm -rf "$dir/var/lib/apt/lists/"*
  chroot "$dir" "$WINE64" --version >>"$log" 2>&1
  unmount_all
  echo "$stamp_text" >"$dir/.noruteka-stamp"
}

root_can_be_made() {
  command -v debootstrap >/dev/null || fail "debootstrap is missing (scripts/install-deps.sh test installs it)"
}
make_root() {
  local building=$1 log=$2
  echo "-- making the Debian 13 Wine root at $wine_root (once per machine; log: $log)"
  unshare --mount --propagation private bash "$0" make-inside "$building" "$log" ||
    fail "could not make the Debian 13 Wine root at $wine_root (last lines of $log: $(tail -n 3 "$log" | tr '\n' ' '))"
}
root_made() { echo "-- Wine root made in $1 s"; }
ensure() {
  made_once "$wine_root" root root_is_whole root_can_be_made make_root root_made
}

# Inside a private mount namespace: the mounts, then the command in the root, in place of this shell.
run_inside() {
  local dirs=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    dirs+=("$1")
    shift
  done
  [ $# -gt 1 ] || fail "run: no command after --"
  shift
  mount_system "$wine_root"
  [ -d /tmp/.X11-unix ] && mount_into "$wine_root" /tmp/.X11-unix /tmp/.X11-unix
  local d
  for d in "${dirs[@]}"; do
    d=$(realpath "$d")
    mount_into "$wine_root" "$d" "$d"
  done
  # A folder the command may not write (a program's folder under "Program Files", say): bound onto
  # itself and remounted read-only, which even root cannot write through.
  if [ -n "${NORUTEKA_WINE_READ_ONLY:-}" ]; then
    d=$(realpath "$NORUTEKA_WINE_READ_ONLY")
    mount_into "$wine_root" "$d" "$d"
    mount -o remount,bind,ro "$wine_root$d" || fail "cannot make $d read-only"
  fi
  # The command starts in the folder it was given in, when the root shows that folder.
  local cwd=/
  [ -d "$wine_root$PWD" ] && cwd=$PWD
  # The namespace ends with the command (and the wineserver it starts), and its mounts with it.
  exec chroot "$wine_root" /usr/bin/env --chdir="$cwd" "$@"
}

case "${1:-}" in
  ensure) ensure ;;
  run)
    shift
    root_is_whole || fail "no whole Wine root at $wine_root (run: $0 ensure)"
    exec unshare --mount --propagation private bash "$0" run-inside "$@"
    ;;
  make-inside) make_inside "$2" "$3" ;;
  run-inside)
    shift
    run_inside "$@"
    ;;
  *)
    echo "usage: $0 ensure | run <dir>... -- <command>" >&2
    exit 2
    ;;
esac

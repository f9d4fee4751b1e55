#!/usr/bin/env bash
# Installs the Debian 12 packages a command needs, only those still missing.
# Usage: install-deps.sh run|test
set -euo pipefail

run_packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev libqscintilla2-qt6-dev
              fonts-wine fonts-ipafont-gothic qt6-translations-l10n)
test_packages=("${run_packages[@]}" libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xauth openbox libx11-dev libxtst-dev clang libfuzzer-14-dev
               g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix debootstrap
               lintian dpkg-dev file at-spi2-core libatspi2.0-dev dbus appstream clang-format shellcheck
               fcitx5 fcitx5-mozc fcitx5-frontend-qt6 weston qt6-wayland
               qemu-system-x86 busybox-static e2fsprogs
               dmsetup dosfstools exfatprogs xfsprogs btrfs-progs exfat-fuse ntfs-3g fusefat sshfs fuse-overlayfs)

case "${1:-}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

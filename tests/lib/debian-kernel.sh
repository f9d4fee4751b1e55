# Sourced by the scripts that boot Debian's own kernel in an emulated guest: the kernel that
# linux-image-amd64 names today, unpacked from its package with dpkg-deb (never installed), and
# the modules an initramfs loads, with the modules they need, in the order they load.
#
#   debian_kernel_unpack <dir> <log>       downloads and unpacks the package into <dir>/kernel/unpacked,
#                                          writes the uncompressed kernel to <dir>/vmlinux, prints
#                                          the kernel's version
#   debian_kernel_modules <dir> <version> <into> <module>...
#                                          copies each named module (as the kernel names it:
#                                          dm_log_writes, vfat) and those it depends on into <into>,
#                                          and their names, in load order, to <into>/order
# The caller defines fail.
# shellcheck shell=bash

debian_kernel_unpack() {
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
  # The bzImage holds the kernel as one xz stream after its set-up code; xz stops with an error at
  # the bytes after the stream, so its output is judged by its ELF header instead. QEMU boots the
  # uncompressed kernel directly, and unpacking it inside the emulated CPU would cost every boot.
  local offset
  offset=$(LC_ALL=C grep -obUaP '\xFD7zXZ\x00' "$image" | head -n1 | cut -d: -f1)
  [ -n "$offset" ] || fail "no xz stream in $image"
  tail -c +"$((offset + 1))" "$image" | xz -dc >"$dir/vmlinux" 2>/dev/null || true
  [ "$(head -c 4 "$dir/vmlinux" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || fail "could not unpack $image"
  echo "$version"
}

# A module's file under the kernel's modules folder: the kernel writes names with "_" where files
# may have "-".
debian_kernel_module_file() {
  local modules=$1 name=$2
  find "$modules/kernel" -name '*.ko' | awk -v want="$name" '{
    base = $0; sub(/.*\//, "", base); sub(/\.ko$/, "", base); gsub(/-/, "_", base)
    if (found == "" && base == want) found = $0
  } END { if (found != "") print found }'
}

# The modules a module needs, from its own .modinfo section (depmod's modules.dep is made only when
# the package is installed).
debian_kernel_module_needs() {
  tr '\0' '\n' <"$1" | sed -n '/^depends=/{s///p;q;}' | tr ',' ' '
}

debian_kernel_modules() {
  local dir=$1 version=$2 into=$3
  shift 3
  local modules=$dir/kernel/unpacked/lib/modules/$version
  mkdir -p "$into"
  : >"$into/order"
  local name
  for name in "$@"; do
    debian_kernel_add_module "$modules" "$into" "${name//-/_}"
  done
}
debian_kernel_add_module() {
  local modules=$1 into=$2 name=${3//-/_} file need
  grep -qx "$name" "$into/order" && return 0
  file=$(debian_kernel_module_file "$modules" "$name")
  if [ -z "$file" ]; then
    # Built into the kernel: nothing to load.
    sed 's/-/_/g' "$modules/modules.builtin" | grep -q "/$name\.ko$" && return 0
    fail "the kernel has no module $name"
  fi
  for need in $(debian_kernel_module_needs "$file"); do
    debian_kernel_add_module "$modules" "$into" "$need"
  done
  cp "$file" "$into/$name.ko"
  echo "$name" >>"$into/order"
}
